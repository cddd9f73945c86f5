#include "convert/ConversionSettings.h"
#include "convert/NoteModelBuilder.h"
#include "engine/ConvertCommand.h"
#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "platform/FaultInjection.h"
#include "platform/IoError.h"
#include "support/MidiEvents.h"
#include "support/SongBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmora {
namespace {

using test::ChannelEvent;

TEST(ConvertCommand, MidiOutputPath) {
    struct Case { const char* song; const char* midi; };
    const Case cases[] = {
        {"/songs/tune.ym", "/songs/tune.mid"},
        {"/songs.old/tune", "/songs.old/tune.mid"},
        {"tune.YM", "tune.mid"},
        {"/a/tune.lha.ym", "/a/tune.lha.mid"},
        {"/a/tune.", "/a/tune.mid"},
        {"tune", "tune.mid"},
    };
    for (const auto& c : cases) EXPECT_EQ(MidiOutputPath(c.song), c.midi) << c.song;
}

// A little song for every voice: a note on A, a rest and a new pitch on B,
// nothing on C, a sawtooth bass and a noise burst.
std::unique_ptr<SongRegisters> LittleSong() {
    auto store = test::EmptyStore(8);
    store->Title = "Little";
    test::SetTone(*store, 0, 0, 8, 493, 15);
    test::SetTone(*store, 1, 2, 4, 986, 12);
    test::SetTone(*store, 1, 4, 8, 1972, 12);
    store->Registers[13][0] = 8;
    for (std::int32_t i = 0; i < 8; ++i) {
        store->Registers[11][i] = 31;
        store->Registers[10][i] = 0x10;
    }
    for (std::int32_t i = 3; i < 5; ++i) {
        store->Registers[6][i] = 1;
        store->Registers[7][i] &= 0xF7;
    }
    return store;
}

// Classic files end each track at its last event, as they always did; every
// other conversion names its tracks and lets every track last the song, so
// that players and editors see its whole length.
TEST(ConvertCommand, TrackNamesAndEnds) {
    auto store = LittleSong();
    store->FrameCount = 20;  // a silent tail of 12 frames
    struct Case {
        const char* name;
        std::function<void(ConversionSettings&)> set;
        std::vector<std::string> names;  // of the voice tracks; empty: none
    };
    const std::vector<std::string> named = {"Voice A", "Voice B", "Voice C", "Envelope bass", "Noise"};
    const Case cases[] = {
        {"classic", [](auto&) {}, {}},
        {"classic with a preset and a tempo", [](auto& s) { s.CenterFrequency = 460.0; s.TicksPerFrame = 11; }, {}},
        {"song timing", [](auto& s) { s.Timing = TimingMode::Song; }, named},
        {"notes end at silence", [](auto& s) { s.EndAtSilence = true; }, named},
        {"GM drums", [](auto& s) { s.Drums = DrumsMode::Gm; },
         {"Voice A", "Voice B", "Voice C", "Envelope bass", "Drums"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionSettings settings;
        c.set(settings);
        MemorySink sink;
        MidiWriter writer;
        ConvertSong(*store, settings, writer, sink);
        const auto tracks = test::Tracks(sink.Bytes());
        ASSERT_EQ(tracks.size(), 6u);
        const std::uint32_t songEnd = BuildNoteModel(*store, settings).Time.TickOf(store->FrameCount);
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            const auto metas = test::MetaEvents(tracks[t]);
            ASSERT_FALSE(metas.empty());
            ASSERT_EQ(metas.back().type, 0x2F);
            if (c.names.empty()) {
                EXPECT_LT(metas.back().tick, songEnd) << "track " << t << " ends at its last event";
                if (t > 0) {
                    EXPECT_NE(metas.front().type, 0x03) << "no name";
                }
            } else {
                EXPECT_EQ(metas.back().tick, songEnd) << "track " << t << " lasts the song";
                if (t > 0) {
                    EXPECT_EQ(metas.front().data, c.names[t - 1]);
                }
            }
        }
        EXPECT_EQ(test::MetaEvents(tracks[0]).front().data, "Little") << "the title stays on the first track";
    }
}

TEST(ConvertCommand, SixTracksIntoMemory) {
    const auto store = LittleSong();
    MemorySink sink;
    MidiWriter writer;
    ConvertSong(*store, ConversionSettings{}, writer, sink);

    const auto tracks = test::Tracks(sink.Bytes());
    ASSERT_EQ(tracks.size(), 6u);
    EXPECT_EQ(test::Hex(std::span(tracks[0]).first(10)), "00 FF 03 06 4C 69 74 74 6C 65");
    const std::uint8_t programs[] = {80, 80, 80, 87, 120};
    for (std::size_t t = 1; t < 6; ++t) {
        const auto events = test::ChannelEvents(tracks[t]);
        ASSERT_GE(events.size(), 2u);
        const auto channel = static_cast<std::uint8_t>(t - 1);
        EXPECT_EQ(events[0], (ChannelEvent{0, static_cast<std::uint8_t>(0xC0 | channel), programs[t - 1], 0xFF}));
        EXPECT_EQ(events[1], (ChannelEvent{0, static_cast<std::uint8_t>(0xB0 | channel), 7, 127}));
    }
    using E = std::vector<ChannelEvent>;
    EXPECT_EQ(test::NoteEvents(tracks[1]), (E{{0, 0x90, 59, 127}, {48, 0x90, 59, 0}}));
    EXPECT_EQ(test::NoteEvents(tracks[2]),
              (E{{12, 0x91, 47, 75}, {24, 0x91, 47, 0}, {24, 0x91, 35, 75}, {48, 0x91, 35, 0}}));
    EXPECT_EQ(test::NoteEvents(tracks[3]), E{});
    EXPECT_EQ(test::NoteEvents(tracks[4]), (E{{0, 0x93, 59, 127}, {48, 0x93, 59, 0}}));
    EXPECT_EQ(test::NoteEvents(tracks[5]), (E{{18, 0x94, 59, 127}, {30, 0x94, 59, 0}}));
}

TEST(ConvertCommand, FileOnDiskEqualsTheMemoryImage) {
    const auto store = LittleSong();
    MemorySink sink;
    MidiWriter writer;
    ConvertSong(*store, ConversionSettings{}, writer, sink);
    test::TempDir dir;
    ConvertSong(*store, ConversionSettings{}, writer, dir.Path() / "little.mid");
    EXPECT_EQ(test::ReadAll(dir.Path() / "little.mid"), sink.Bytes());
}

TEST(ConvertCommand, AFailedConversionEndsWithTheError) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const auto store = LittleSong();
    MidiWriter writer;
    try {
        ConvertSong(*store, ConversionSettings{}, writer, "/dev/full");
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), 101);
    }
    // The writer is usable again for the next conversion.
    MemorySink sink;
    ConvertSong(*store, ConversionSettings{}, writer, sink);
    EXPECT_EQ(test::Tracks(sink.Bytes()).size(), 6u);
}

// A disk that fills up part way, or a folder that takes no new file: the
// MIDI file converted before stays whole, nothing half-written beside it.
TEST(ConvertCommand, AFailedConversionKeepsTheOldFile) {
    const auto store = LittleSong();
    MidiWriter writer;
    struct Case { FaultPoint point; int error; int code; };
    for (const Case c : {Case{FaultPoint::WriteFile, ENOSPC, IoCode::DiskFull},
                         Case{FaultPoint::CreateFile, EACCES, IoCode::AccessDenied}}) {
        test::TempDir dir;
        const std::vector<std::uint8_t> old = {'M', 'T', 'h', 'd'};
        const auto target = dir.Write("little.mid", old);
        try {
            const ScopedFault fault(c.point, c.error, 100);
            ConvertSong(*store, ConversionSettings{}, writer, target);
            FAIL() << "no error";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
        }
        EXPECT_EQ(test::ReadAll(target), old);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    }
}

}  // namespace
}  // namespace velmora
