#include "midi/FileSink.h"
#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "platform/IoError.h"
#include "support/MidiEvents.h"
#include "support/SongBuilder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

namespace velmora {
namespace {

using test::Hex;

constexpr const char* HeaderAndEmptyTempoTrack =
    "4D 54 68 64 00 00 00 06 00 01 00 04 00 C0 "
    "4D 54 72 6B 00 00 00 19 "
    "00 FF 58 04 04 02 18 08 00 FF 59 02 00 00 00 FF 51 03 09 27 C0 00 FF 2F 00";

std::string HexFrom(const MemorySink& sink, std::size_t offset) {
    return Hex(std::span(sink.Bytes()).subspan(offset));
}

TEST(MidiWriter, WholeFileByteForByte) {
    MemorySink sink;
    MidiWriter writer;
    writer.BeginMidiFile(sink, "", "");
    EXPECT_EQ(sink.Size(), 47u) << "the first voice track starts at 47";
    writer.BeginTrack(0, 80, 127);
    writer.PendingTicks = 6;
    writer.WriteChannelEvent(NoteOnEvent, 60, 100);
    writer.PendingTicks = 200;
    writer.WriteChannelEvent(NoteOnEvent, 60, 0);
    writer.PendingTicks = 18;  // lost: the end of track follows at delta 0
    writer.EndTrack();
    writer.FinishMidiFile();

    EXPECT_EQ(Hex(sink.Bytes()),
              std::string(HeaderAndEmptyTempoTrack).replace(33, 2, "02") +
                  " 4D 54 72 6B 00 00 00 18"
                  " 00 FF 21 01 00 00 C0 50 00 B0 07 7F"
                  " 06 90 3C 64 81 48 3C 00"
                  " 00 FF 2F 00");
}

TEST(MidiWriter, TitleAndSecondTextAreCutTo50Bytes) {
    const std::string title(60, 'T');
    MemorySink sink;
    MidiWriter writer;
    writer.BeginMidiFile(sink, title, "ab");
    const auto& bytes = sink.Bytes();
    // 25 + (4 + 50) + (4 + 2)
    EXPECT_EQ(Hex(std::span(bytes).subspan(18, 8)), "00 00 00 55 00 FF 03 32");
    EXPECT_EQ(Hex(std::span(bytes).subspan(76, 6)), "00 FF 02 02 61 62");
    EXPECT_EQ(bytes.size(), 22u + 0x55);

    MemorySink only;
    writer.BeginMidiFile(only, title, "");
    EXPECT_EQ(Hex(std::span(only.Bytes()).subspan(18, 4)), "00 00 00 4F") << "length 79";
}

TEST(MidiWriter, DeltaTimesAsVariableLengthQuantities) {
    struct Case { std::int32_t ticks; const char* bytes; };
    const Case cases[] = {
        {0, "00"},          {6, "06"},          {127, "7F"},
        {128, "81 00"},     {200, "81 48"},     {16383, "FF 7F"},
        {16384, "81 80 00"}, {268435455, "FF FF FF 7F"},
        {268435456 + 5, "05"},  // bits above bit 27 are lost
    };
    for (const auto& c : cases) {
        MemorySink sink;
        MidiWriter writer;
        writer.BeginMidiFile(sink, "", "");
        writer.BeginTrack(2, 255, 127);
        const std::size_t at = sink.Size();
        writer.PendingTicks = c.ticks;
        writer.WriteChannelEvent(NoteOnEvent, 1, 2);
        EXPECT_EQ(HexFrom(sink, at), std::string(c.bytes) + " 92 01 02") << c.ticks;
        EXPECT_EQ(writer.PendingTicks, 0);
    }
}

TEST(MidiWriter, TrackStartsAndRunningStatus) {
    MemorySink sink;
    MidiWriter writer;
    writer.BeginMidiFile(sink, "", "");
    writer.BeginTrack(2, 80, 127);
    writer.WriteChannelEvent(ControlChangeEvent, 10, 64);  // same status: running
    writer.WriteChannelEvent(NoteOnEvent, 0x90, 0x80);     // data bytes of 128 and more are left out
    writer.EndTrack();
    std::size_t at = sink.Size();
    writer.BeginTrack(3, 87, 0xFF);
    EXPECT_EQ(HexFrom(sink, at), "4D 54 72 6B 00 0F FF FF 00 FF 21 01 00 00 C3 57 00 B3 07 7F");
    writer.EndTrack();

    // No program change: the volume is the first channel event. It carries
    // its status byte although the previous track ended with that status.
    at = sink.Size();
    writer.BeginTrack(3, 128, 100);
    EXPECT_EQ(HexFrom(sink, at), "4D 54 72 6B 00 0F FF FF 00 FF 21 01 00 00 B3 07 64");
    writer.EndTrack();
    writer.FinishMidiFile();

    const auto tracks = test::Tracks(sink.Bytes());
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_EQ(Hex(tracks[1]), "00 FF 21 01 00 00 C2 50 00 B2 07 7F 00 0A 40 00 92 00 FF 2F 00");
}

TEST(MidiWriter, TrackCountIsPatchedAtTheEnd) {
    MemorySink sink;
    MidiWriter writer;
    writer.BeginMidiFile(sink, "Song", "");
    for (std::uint8_t c = 0; c < 5; ++c) {
        writer.BeginTrack(c, 80, 127);
        writer.EndTrack();
    }
    EXPECT_EQ(Hex(std::span(sink.Bytes()).subspan(10, 2)), "00 04") << "placeholder until the end";
    writer.FinishMidiFile();
    EXPECT_EQ(Hex(std::span(sink.Bytes()).subspan(10, 2)), "00 06");
    EXPECT_EQ(writer.TrackCount(), 6);
}

// The same file through a small file buffer, so that the back-patching has
// to reach bytes already handed to the system.
TEST(MidiWriter, FileOutputMatchesMemoryWhateverTheBufferSize) {
    auto drive = [](MidiWriter& writer) {
        for (std::uint8_t c = 0; c < 5; ++c) {
            writer.BeginTrack(c, 80, 127);
            for (int n = 0; n < 300; ++n) {
                writer.PendingTicks += 6 * n;
                writer.WriteChannelEvent(NoteOnEvent, static_cast<std::uint8_t>(n % 100), n % 2 ? 0 : 90);
            }
            writer.EndTrack();
        }
        writer.FinishMidiFile();
    };
    MemorySink memory;
    MidiWriter writer;
    writer.BeginMidiFile(memory, "Title", "Second");
    drive(writer);

    test::TempDir dir;
    for (const std::size_t bufferSize : {16u, 100u, 4096u, 65536u}) {
        const auto path = dir.Path() / ("song" + std::to_string(bufferSize) + ".mid");
        FileSink file(File::Create(path), bufferSize);
        writer.BeginMidiFile(file, "Title", "Second");
        drive(writer);
        EXPECT_EQ(test::ReadAll(path), memory.Bytes()) << "buffer " << bufferSize;
    }
    const auto path = dir.Path() / "direct.mid";
    writer.BeginMidiFile(path, "Title", "Second");
    drive(writer);
    EXPECT_EQ(test::ReadAll(path), memory.Bytes());
}

// Write system calls of this process so far, where the system counts them.
std::optional<long> WriteCalls() {
    std::ifstream io("/proc/self/io");
    for (std::string key; io >> key;) {
        long value = 0;
        io >> value;
        if (key == "syscw:") return value;
    }
    return std::nullopt;
}

TEST(MidiWriter, EventsAreGatheredNotWrittenOneByOne) {
    if (!WriteCalls()) GTEST_SKIP() << "no write counts in /proc/self/io";
    test::TempDir dir;
    MidiWriter writer;
    const long before = *WriteCalls();
    writer.BeginMidiFile(dir.Path() / "many.mid", "Many", "");
    for (std::uint8_t c = 0; c < 5; ++c) {
        writer.BeginTrack(c, 80, 127);
        for (int n = 0; n < 4000; ++n) {
            writer.PendingTicks += 6;
            writer.WriteChannelEvent(NoteOnEvent, 60, n % 2 ? 0 : 100);
        }
        writer.EndTrack();
    }
    writer.FinishMidiFile();
    // About 80 KB: two buffer loads and the patches, not 20000 events.
    EXPECT_LT(*WriteCalls() - before, 20);
}

TEST(MidiWriter, FullDiskIsReportedAsDiskFull) {
    if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    MidiWriter writer;
    try {
        writer.BeginMidiFile("/dev/full", "Song", "");
        writer.BeginTrack(0, 80, 127);
        writer.EndTrack();
        writer.FinishMidiFile();
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), 101);
        EXPECT_STREQ(e.what(), "Disk full");
    }
}

TEST(MidiWriter, MissingFolderIsReportedWhenCreating) {
    MidiWriter writer;
    test::TempDir dir;
    try {
        writer.BeginMidiFile(dir.Path() / "no such folder" / "x.mid", "", "");
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_STREQ(e.what(), "File not found");
    }
}

}  // namespace
}  // namespace velmora
