/*
 * Checks the MIDI writer by comparing the bytes it produces with expected hex, so a change in
 * encoding shows up as a differing byte. The encoding tests build a small song, pass it through
 * Written into a memory sink, and compare the whole file or the track bodies cut out of it. The
 * later tests use a larger generated song to check file output: first that it equals the in-memory
 * bytes, then how many system writes it costs, and finally how a full device is reported.
 */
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

// Fits only a two-track file at 192 ticks per quarter (00 C0). The track length 19 is 25 bytes: 8
// for the time signature, 6 for the key, 7 for the tempo and 4 for the end of track, delta times
// included.
constexpr const char* HeaderAndTempoTrack =
    "4D 54 68 64 00 00 00 06 00 01 00 02 00 C0 "
    "4D 54 72 6B 00 00 00 19 "
    "00 FF 58 04 04 02 18 08 00 FF 59 02 00 00 00 FF 51 03 09 27 C0 00 FF 2F 00";

MidiTrack TempoTrack() {
    return {0, {{0, TimeSignatureEvent{}}, {0, KeySignatureEvent{}}, {0, TempoEvent{600000}}}, 0};
}

// A new sink and writer per call keep one case from affecting the next. Exceptions pass through,
// which the EXPECT_THROW checks rely on.
std::vector<std::uint8_t> Written(const MidiFile& file) {
    MemorySink sink;
    MidiWriter writer;
    writer.WriteFile(file, sink);
    return sink.Bytes();
}

TEST(MidiWriter, WholeFileByteForByte) {
    MidiFile file;
    file.Tracks = {TempoTrack(),
                   {0,
                    {{0, PortEvent{0}},
                     {0, ProgramChangeEvent{80}},
                     {0, ControlChangeEvent{7, 127}},
                     {6, NoteOnEvent{60, 100}},
                     {206, NoteOnEvent{60, 0}}},
                    0}};
    // The second note event has no status byte: velocity 0 keeps it a note-on, so 90 still
    // applies. Its delta is 206 - 6 = 200, written 81 48 (1 * 128 + 72).
    EXPECT_EQ(Hex(Written(file)), std::string(HeaderAndTempoTrack) +
                                      " 4D 54 72 6B 00 00 00 18"
                                      " 00 FF 21 01 00 00 C0 50 00 B0 07 7F"
                                      " 06 90 3C 64 81 48 3C 00"
                                      " 00 FF 2F 00");
}

TEST(MidiWriter, DeltaTimesAsVariableLengthQuantities) {
    struct Case { std::uint32_t ticks; const char* bytes; };
    const Case cases[] = {
        {0, "00"},          {6, "06"},          {127, "7F"},
        {128, "81 00"},     {200, "81 48"},     {16383, "FF 7F"},
        {16384, "81 80 00"}, {268435455, "FF FF FF 7F"},
    };
    for (const auto& c : cases) {
        MidiFile file;
        file.Tracks = {{2, {{c.ticks, NoteOnEvent{1, 2}}}, 0}};
        const auto track = test::Tracks(Written(file)).at(0);
        EXPECT_EQ(Hex(track), std::string(c.bytes) + " 92 01 02 00 FF 2F 00") << c.ticks;
    }
    // One tick more than four groups of seven bits can hold (2^28 - 1).
    MidiFile tooLong;
    tooLong.Tracks = {{0, {{268435456, NoteOnEvent{1, 2}}}, 0}};
    EXPECT_THROW(Written(tooLong), MidiValueError);
}

// Events on one tick keep their order; the track is sorted by tick alone.
// Running status carries channel events of one status and ends at a meta
// event and at each track's start.
TEST(MidiWriter, OrderAndRunningStatus) {
    MidiFile file;
    file.Tracks = {{2,
                    {{10, NoteOnEvent{62, 0}},
                     {0, ControlChangeEvent{10, 64}},
                     {0, ControlChangeEvent{11, 100}},
                     {0, TextEvent{3, "Ab"}},
                     {0, ControlChangeEvent{12, 1}},
                     {10, NoteOnEvent{60, 90}},
                     {4, PitchWheelEvent{-8192}},
                     {5, PitchWheelEvent{8191}}},
                    0},
                   {2, {{0, ControlChangeEvent{7, 127}}}, 0}};
    const auto tracks = test::Tracks(Written(file));
    ASSERT_EQ(tracks.size(), 2u);
    // Sorted ticks 0, 4, 5 and 10 give deltas 04, 01 and 05. Pitch is offset by 8192 and sent low
    // seven bits first, so -8192 becomes 00 00 and 8191 becomes 7F 7F. Note 62 must stay ahead of
    // 60 at tick 10, which needs a stable sort.
    EXPECT_EQ(Hex(tracks[0]),
              "00 B2 0A 40 00 0B 64 00 FF 03 02 41 62 00 B2 0C 01 "
              "04 E2 00 00 01 7F 7F 05 92 3E 00 00 3C 5A 00 FF 2F 00");
    EXPECT_EQ(Hex(tracks[1]), "00 B2 07 7F 00 FF 2F 00");
}

// No value a file cannot hold gets into one: the writer refuses it where it
// is made, in every build.
TEST(MidiWriter, ValuesOutOfRangeAreRefused) {
    for (const int value : {-11, -1, 128, 245, 256}) EXPECT_THROW(DataByte{value}, MidiValueError) << value;
    EXPECT_EQ(DataByte{127}.Value(), 127);
    // Building these events must not throw, because only the write is inside EXPECT_THROW. A tempo
    // of 1 << 24 needs a fourth byte where the format has three, and type 2F is the end-of-track
    // marker, not text.
    const MidiEventBody bad[] = {PitchWheelEvent{-8193}, TempoEvent{0}, TempoEvent{1 << 24}, TextEvent{0x2F, ""}};
    for (const auto& event : bad) {
        MidiFile file;
        file.Tracks = {{0, {{0, event}}, 0}};
        EXPECT_THROW(Written(file), MidiValueError);
    }
}

TEST(MidiWriter, TempoMapAndTrackEnds) {
    MidiFile file;
    file.TicksPerQuarter = 96;
    file.Tracks = {{0, {{0, TempoEvent{500000}}, {384, TempoEvent{400000}}, {200, TextEvent{6, "loopStart"}}}, 1000},
                   {1, {{0, NoteOnEvent{60, 100}}, {96, NoteOnEvent{60, 0}}}, 1000},
                   {1, {{0, NoteOnEvent{60, 100}}, {96, NoteOnEvent{60, 0}}}, 50}};
    const auto bytes = Written(file);
    EXPECT_EQ(Hex(std::span(bytes).first(14)), "4D 54 68 64 00 00 00 06 00 01 00 03 00 60");
    const auto tracks = test::Tracks(bytes);
    ASSERT_EQ(tracks.size(), 3u);
    // The text at tick 200 sorts between the tempos, giving deltas 200, 384 - 200 = 184 (81 38)
    // and, up to the end at 1000, 616 (84 68).
    EXPECT_EQ(Hex(tracks[0]),
              "00 FF 51 03 07 A1 20 81 48 FF 06 09 6C 6F 6F 70 53 74 61 72 74 "
              "81 38 FF 51 03 06 1A 80 84 68 FF 2F 00");
    // The end carries the ticks after the last note; an earlier end is none.
    EXPECT_EQ(Hex(tracks[1]), "00 91 3C 64 60 3C 00 87 08 FF 2F 00");
    // The end at 50 lies before the last note at 96; a plain subtraction would give -46, which a
    // delta time cannot express.
    EXPECT_EQ(Hex(tracks[2]), "00 91 3C 64 60 3C 00 00 FF 2F 00");
}

MidiFile ManyEvents() {
    MidiFile file;
    file.Tracks.push_back(TempoTrack());
    for (std::uint8_t c = 0; c < 5; ++c) {
        MidiTrack track{c, {}, 0};
        std::uint32_t tick = 0;
        for (int n = 0; n < 4000; ++n) {
            // Steps run from 0 to 36 ticks, so a delta takes one byte. With running status an
            // event is then 3 bytes, and 20000 events come to about 60 KB.
            tick += 6 * static_cast<std::uint32_t>(n % 7);
            track.Events.push_back({tick, NoteOnEvent{n % 100, n % 2 ? 0 : 90}});
        }
        file.Tracks.push_back(std::move(track));
    }
    return file;
}

TEST(MidiWriter, FileOutputMatchesMemoryWhateverTheBufferSize) {
    const MidiFile file = ManyEvents();
    const auto memory = Written(file);
    test::TempDir dir;
    // One writer serves all four files, so nothing left from one song may change the next.
    MidiWriter writer;
    // The three smaller buffers must be emptied many times during the song, while 65536 bytes hold
    // all of it.
    for (const std::size_t bufferSize : {16u, 100u, 4096u, 65536u}) {
        const auto path = dir.Path() / ("song" + std::to_string(bufferSize) + ".mid");
        FileSink sink(File::Create(path), bufferSize);
        writer.WriteFile(file, sink);
        // The sink is still alive here, so WriteFile itself must have flushed the last partial
        // buffer before returning.
        EXPECT_EQ(test::ReadAll(path), memory) << "buffer " << bufferSize;
    }
}

// Write system calls of this process so far, where the system counts them.
std::optional<long> WriteCalls() {
    std::ifstream io("/proc/self/io");
    // If the file cannot be opened, the first read fails and the result is empty, which callers
    // use to skip.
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
    const MidiFile file = ManyEvents();
    MidiWriter writer;
    const long before = *WriteCalls();
    // Uses the default buffer size, since the limit below would not hold for a very small one.
    FileSink sink(File::Create(dir.Path() / "many.mid"));
    writer.WriteFile(file, sink);
    // About 60 KB: a buffer load or two, not 20000 events.
    EXPECT_LT(*WriteCalls() - before, 20);
}

TEST(MidiWriter, FullDiskIsReportedAsDiskFull) {
    if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    MidiWriter writer;
    try {
        // This device can be opened, but writes to it fail for lack of space, so the error arises
        // from writing and not from Create.
        FileSink sink(File::Create("/dev/full"));
        writer.WriteFile(ManyEvents(), sink);
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), 101);
        EXPECT_STREQ(e.what(), "Disk full");
    }
}

}  // namespace
}  // namespace velmora
