#include "convert/ConversionSettings.h"
#include "engine/ConvertCommand.h"
#include "convert/GmDrums.h"
#include "convert/NoteModelBuilder.h"
#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "support/MidiEvents.h"
#include "support/SongBuilder.h"

#include <gtest/gtest.h>

#include <array>

#include <algorithm>
#include <cmath>
#include <set>

namespace velmora {
namespace {

using test::ChannelEvent;

constexpr std::uint8_t PitchBendStatus = 0xE0, ProgramStatus = 0xC0;

std::vector<std::uint8_t> Convert(const SongRegisters& store, const ConversionSettings& settings) {
    MemorySink sink;
    MidiWriter writer;
    ConvertSong(store, settings, writer, sink);
    return sink.Bytes();
}

// The chip period that sounds MIDI key `key` at a 2 MHz clock.
std::uint16_t PeriodFor(int key) {
    return static_cast<std::uint16_t>(std::lround(2000000.0 / 16 / (440.0 * std::pow(2.0, (key - 69) / 12.0))));
}

struct Step {
    int key;
    int frames;
};

// Plays `steps` on voice A, each `times` over, from frame `from`; returns the end.
std::int32_t Play(SongRegisters& store, std::int32_t from, std::initializer_list<Step> steps, int times = 1) {
    for (int t = 0; t < times; ++t)
        for (const Step& step : steps) {
            test::SetTone(store, 0, from, from + step.frames, PeriodFor(step.key), 15);
            from += step.frames;
        }
    return from;
}

struct Window {
    std::int32_t from, to;  // frames
};

// Known arpeggios between plain melodies on voice A; the frames of each run.
std::vector<Window> PlayArpeggioSong(SongRegisters& store) {
    std::vector<Window> runs;
    std::int32_t at = Play(store, 0, {{60, 8}});
    runs.push_back({at, at = Play(store, at, {{64, 1}, {67, 1}, {71, 1}}, 4)});  // 3 notes, 1 frame
    at = Play(store, at, {{62, 8}});
    runs.push_back({at, at = Play(store, at, {{48, 2}, {52, 2}, {55, 2}, {60, 2}}, 3)});  // 4 notes, 2 frames
    at = Play(store, at, {{65, 8}});
    runs.push_back({at, at = Play(store, at, {{72, 3}, {74, 3}}, 3)});  // a trill
    at = Play(store, at, {{67, 8}, {60, 2}, {62, 2}, {64, 2}, {65, 2}, {67, 2}, {71, 6}});  // a fast scale
    at = Play(store, at, {{60, 1}, {64, 1}, {67, 1}, {60, 1}, {64, 1}});  // too short
    at = Play(store, at, {{69, 9}});
    store.FrameCount = at;
    return runs;
}

bool Inside(const ChannelEvent& e, const Window& run, std::int32_t ticksPerFrame) {
    const auto from = static_cast<std::uint32_t>(run.from * ticksPerFrame);
    const auto to = static_cast<std::uint32_t>(run.to * ticksPerFrame);
    // A run owns its notes' starts and ends, not the melody's end at its start.
    return e.data2 != 0 ? e.tick >= from && e.tick < to : e.tick > from && e.tick <= to;
}

TEST(Arrangement, EachKnownArpeggioBecomesExactlyItsChord) {
    ConversionSettings classic;
    ConversionSettings song;
    song.Timing = TimingMode::Song;
    song.Tuning = TuningMode::Clock;
    for (ConversionSettings settings : {classic, song}) {
        SCOPED_TRACE(settings.Timing == TimingMode::Song ? "song timing" : "classic");
        auto store = test::EmptyStore();
        const std::vector<Window> runs = PlayArpeggioSong(*store);
        const std::int32_t ticksPerFrame = BuildNoteModel(*store, settings).Time.TicksPerFrame;
        const auto plain = test::NoteEvents(test::Tracks(Convert(*store, settings))[1]);
        settings.Chords = true;
        const auto chords = test::NoteEvents(test::Tracks(Convert(*store, settings))[1]);

        const auto outside = [&](std::vector<ChannelEvent> events) {
            std::erase_if(events, [&](const ChannelEvent& e) {
                return std::any_of(runs.begin(), runs.end(), [&](const Window& run) { return Inside(e, run, ticksPerFrame); });
            });
            return events;
        };
        EXPECT_EQ(outside(chords), outside(plain)) << "the melodies stay as they were";
        for (const Window& run : runs) {
            std::set<int> struck;
            for (const ChannelEvent& e : plain)
                if (e.data2 != 0 && Inside(e, run, ticksPerFrame)) struck.insert(e.data1);
            std::vector<ChannelEvent> chord;
            for (const int key : struck)
                chord.push_back({static_cast<std::uint32_t>(run.from * ticksPerFrame), 0x90,
                                 static_cast<std::uint8_t>(key), 127});
            for (const int key : struck)
                chord.push_back({static_cast<std::uint32_t>(run.to * ticksPerFrame), 0x90,
                                 static_cast<std::uint8_t>(key), 0});
            std::vector<ChannelEvent> inside;
            std::copy_if(chords.begin(), chords.end(), std::back_inserter(inside),
                         [&](const ChannelEvent& e) { return Inside(e, run, ticksPerFrame); });
            EXPECT_GE(struck.size(), 2u);
            EXPECT_EQ(inside, chord) << "run at frame " << run.from;
        }
    }
}

// The chord's velocity is its run's loudest note's, wherever in the run
// that note stands.
TEST(Arrangement, ChordsTakeTheLoudestVelocityAndNoBends) {
    struct Case {
        const char* name;
        int (*volumeOfStep)(int);  // step 0 to 8 of the run
        int velocity;
    };
    const Case cases[] = {
        {"growing louder, 9 to 11", [](int step) { return 9 + step / 3; }, 63},
        {"fading, 15 to 9", [](int step) { return std::max(15 - step, 9); }, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionSettings settings;
        settings.Timing = TimingMode::Song;
        settings.Tuning = TuningMode::Clock;
        settings.Bends = true;
        auto store = test::EmptyStore();
        // A detuned note (so the wheel moves), then the arpeggio.
        test::SetTone(*store, 0, 0, 8, static_cast<std::uint16_t>(PeriodFor(60) * 1.02), 15);
        std::int32_t at = 8;
        for (int step = 0; step < 9; ++step) {
            test::SetTone(*store, 0, at, at + 1, PeriodFor((std::array{64, 67, 71})[step % 3]),
                          static_cast<std::uint8_t>(c.volumeOfStep(step)));
            ++at;
        }
        store->FrameCount = at + 4;
        test::SetTone(*store, 0, at, at + 4, PeriodFor(72), 15);
        settings.Chords = true;
        const std::int32_t ticksPerFrame = BuildNoteModel(*store, settings).Time.TicksPerFrame;
        const auto events = test::ChannelEvents(test::Tracks(Convert(*store, settings))[1]);
        const auto runStart = static_cast<std::uint32_t>(8 * ticksPerFrame);
        const auto runEnd = static_cast<std::uint32_t>(at * ticksPerFrame);
        int chordNotes = 0;
        for (const ChannelEvent& e : events) {
            if ((e.status & 0xF0) == PitchBendStatus && e.tick > runStart && e.tick < runEnd)
                ADD_FAILURE() << "the wheel moves inside the chord at tick " << e.tick;
            if ((e.status & 0xF0) == 0x90 && e.data2 != 0 && e.tick == runStart) {
                ++chordNotes;
                EXPECT_EQ(e.data2, c.velocity) << "the run's loudest";
            }
        }
        EXPECT_EQ(chordNotes, 3);
    }
}

TEST(Arrangement, ASongWithoutArpeggiosIsUnchangedByChords) {
    auto store = test::EmptyStore();
    store->FrameCount = Play(*store, 0, {{60, 8}, {62, 2}, {64, 2}, {65, 2}, {67, 8}, {60, 1}, {64, 1}, {67, 1}, {55, 6}});
    ConversionSettings settings;
    settings.LoopMarkers = true;  // non-classic, as --chords is, but changes no note here
    const auto plain = Convert(*store, settings);
    settings.Chords = true;
    EXPECT_EQ(Convert(*store, settings), plain);
}

TEST(Arrangement, GmDrumsOnChannel10) {
    auto store = test::EmptyStore(40);
    store->FormatKind = 3;  // YM5!
    Play(*store, 0, {{60, 20}});
    for (std::int32_t f = 0; f < 4; ++f) {  // a bass drum on A: tone and low noise falling fast
        test::SetTone(*store, 0, 20 + f, 21 + f, static_cast<std::uint16_t>(200 << f), 15);
        store->Registers[7][20 + f] &= static_cast<std::uint8_t>(~0x08);
        store->Registers[6][20 + f] = 20;
    }
    for (std::int32_t f = 10; f < 12; ++f) {  // a closed hi-hat on C: noise alone, high
        store->Registers[7][f] &= static_cast<std::uint8_t>(~0x20);
        store->Registers[10][f] = 12;
        store->Registers[6][f] = 2;
    }
    store->Registers[3][30] = 0x20;  // YM5! digital drum on B: sample 1
    store->Registers[9][30] = 1;

    ConversionSettings settings;
    const auto classic = Convert(*store, settings);
    settings.Drums = DrumsMode::Classic;
    EXPECT_EQ(Convert(*store, settings), classic) << "--drums classic is today's noise track";

    settings.Drums = DrumsMode::Gm;
    const auto tracks = test::Tracks(Convert(*store, settings));
    ASSERT_EQ(tracks.size(), 6u);
    std::vector<std::pair<std::uint32_t, int>> hits;
    for (const ChannelEvent& e : test::ChannelEvents(tracks[5])) {
        EXPECT_EQ(e.status & 0x0F, 9) << "channel 10";
        EXPECT_NE(e.status & 0xF0, ProgramStatus) << "no program change on the drum channel";
        if ((e.status & 0xF0) == 0x90 && e.data2 != 0) hits.emplace_back(e.tick, e.data1);
    }
    EXPECT_EQ(hits, (std::vector<std::pair<std::uint32_t, int>>{{60, 42}, {120, 36}, {180, 38}}));
    for (const ChannelEvent& e : test::NoteEvents(tracks[1]))
        EXPECT_FALSE(e.data2 != 0 && e.tick >= 120 && e.tick < 144) << "the drum left voice A at " << e.tick;
}

TEST(Arrangement, ProgramsAndVoices) {
    auto store = test::EmptyStore();
    store->FrameCount = Play(*store, 0, {{60, 8}});
    ConversionSettings settings;
    settings.Programs = {0, 1, 2, 3, 4};
    settings.Voices = 0b01101;  // A, C, bass
    const auto tracks = test::Tracks(Convert(*store, settings));
    ASSERT_EQ(tracks.size(), 4u) << "the title-and-tempo track and three voices";
    const std::uint8_t channels[] = {0, 2, 3};
    for (std::size_t t = 1; t < tracks.size(); ++t) {
        const auto events = test::ChannelEvents(tracks[t]);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), (ChannelEvent{0, static_cast<std::uint8_t>(ProgramStatus | channels[t - 1]),
                                                channels[t - 1], 0xFF}));
    }
}

}  // namespace
}  // namespace velmora
