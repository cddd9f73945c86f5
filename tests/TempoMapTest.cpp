// --timing rows read back from the written file: every row a sixteenth, the
// tempo following changes of speed with at most one tempo event a bar on
// average, struck notes on the grid, and every note at its real time.
#include "convert/ConversionSettings.h"
#include "engine/ConvertCommand.h"
#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "song/SongRegisters.h"
#include "support/MidiEvents.h"
#include "support/SongBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace velmora {
namespace {

// What the file says about time, read from its bytes.
struct FileTime {
    std::uint16_t division = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tempos;  // tick, microseconds a quarter
    std::vector<std::uint32_t> noteOns;                          // of voice A's track
    std::uint32_t endTick = 0;
    bool fourFour = false;

    double Seconds(std::uint32_t tick) const {
        double seconds = 0;
        std::uint32_t from = 0, tempo = 500000;
        for (const auto& [at, value] : tempos) {
            if (at >= tick) break;
            seconds += (at - from) * (tempo / 1e6) / division;
            from = at;
            tempo = value;
        }
        return seconds + (tick - from) * (tempo / 1e6) / division;
    }
    // Whether `tick` lies within 1/12 of a sixteenth of a sixteenth line.
    bool OnLine(std::uint32_t tick) const {
        const std::uint32_t sixteenth = division / 4u, rest = tick % sixteenth;
        return 12 * std::min(rest, sixteenth - rest) <= sixteenth;
    }
};

FileTime Written(const SongRegisters& store) {
    ConversionSettings settings;
    settings.Timing = TimingMode::Rows;
    settings.Tuning = TuningMode::Clock;
    MemorySink sink;
    MidiWriter writer;
    ConvertSong(store, settings, writer, sink);
    FileTime time;
    const auto bytes = sink.Bytes();
    time.division = static_cast<std::uint16_t>(bytes[12] << 8 | bytes[13]);
    const auto tracks = test::Tracks(bytes);
    for (const auto& meta : test::MetaEvents(tracks.at(0))) {
        if (meta.type == 0x51)
            time.tempos.emplace_back(meta.tick, std::uint8_t(meta.data[0]) << 16 | std::uint8_t(meta.data[1]) << 8 |
                                                    std::uint8_t(meta.data[2]));
        if (meta.type == 0x58) time.fourFour = meta.data[0] == 4 && meta.data[1] == 2;
        if (meta.type == 0x2F) time.endTick = meta.tick;
    }
    for (const auto& e : test::NoteEvents(tracks.at(1)))
        if (e.data2 > 0) time.noteOns.push_back(e.tick);
    return time;
}

// Voice A struck at each of `frames` (two frames of sound).
std::unique_ptr<SongRegisters> Struck(const std::vector<std::int32_t>& frames, std::uint16_t rate,
                                      std::int32_t frameCount = 0) {
    auto store = test::EmptyStore(frameCount ? frameCount : std::min(frames.back() + 8, MaxFrames));
    store->FrameRate = rate;
    for (const std::int32_t f : frames) test::SetTone(*store, 0, f, f + 2, 284, 15);
    return store;
}

struct Case {
    const char* name;
    std::uint16_t rate;
    std::vector<std::int32_t> strikes;
    std::size_t mostTempos;  // tempo events at most
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    std::vector<std::int32_t> frames;
    // Rows of 6 frames for 32 bars, then of 8: one change of tempo.
    for (std::int32_t f = 0; f < 6 * 16 * 32; f += 6) frames.push_back(f);
    for (std::int32_t f = 6 * 16 * 32; f < 6 * 16 * 32 + 8 * 16 * 32; f += 8) frames.push_back(f);
    cases.push_back({"the speed changes once: one tempo event follows", 50, frames, 2});
    // Rows alternating 7 and 8 frames: a beat of 30 frames, one tempo.
    frames.clear();
    for (std::int32_t f = 0; f < 4000; f += 15) {
        frames.push_back(f);
        frames.push_back(f + 7);
    }
    cases.push_back({"a groove of 7 and 8 frames takes one tempo", 50, frames, 1});
    // The first note after 101 frames of silence: rests before it.
    frames.clear();
    for (std::int32_t f = 101; f < 3000; f += 6) frames.push_back(f);
    cases.push_back({"leading silence becomes whole rows of rest", 50, frames, 2});
    // 50 Hz music played at 60 Hz: rows of 4.8 frames, five beats in 96 frames.
    frames.clear();
    for (int n = 0; n < 600; ++n) frames.push_back(static_cast<std::int32_t>(std::lround(4.8 * n)));
    cases.push_back({"rows of 4.8 frames at 60 Hz", 60, frames, 1});
    // Up to the longest song, at the rates the corpus has.
    for (const auto& [rate, row] : {std::pair<std::uint16_t, std::int32_t>{56, 7}, {200, 24}}) {
        frames.clear();
        for (std::int32_t f = 3; f + 2 <= MaxFrames; f += row) frames.push_back(f);
        cases.push_back({"a whole store", rate, frames, 4});
    }
    return cases;
}

TEST(TempoMap, RowsAreSixteenthsInRealTime) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(testing::Message() << c.name << " at " << c.rate << " Hz");
        const auto store = Struck(c.strikes, c.rate);
        const FileTime time = Written(*store);
        ASSERT_EQ(time.noteOns.size(), c.strikes.size());
        EXPECT_TRUE(time.fourFour);
        EXPECT_LE(time.tempos.size(), c.mostTempos);
        EXPECT_LE(time.tempos.size(), std::max<std::size_t>(1, time.endTick / (4u * time.division)))
            << "at most one tempo event a bar";
        double worst = 0;
        std::size_t offGrid = 0;
        for (std::size_t n = 0; n < c.strikes.size(); ++n) {
            worst = std::max(worst, std::abs(time.Seconds(time.noteOns[n]) - c.strikes[n] / double(c.rate)));
            offGrid += !time.OnLine(time.noteOns[n]);
        }
        EXPECT_LT(worst, 0.001) << "real time";
        EXPECT_EQ(offGrid, 0u) << "struck notes on the grid";
    }
}

TEST(TempoMap, SongsWithoutRhythmGetAValidFileOnTheFallbackRow) {
    const struct {
        const char* name;
        std::uint16_t rate;
        std::int32_t frames;
        std::function<void(SongRegisters&)> play;
    } cases[] = {
        {"no struck note", 50, 500, [](auto&) {}},
        {"one note", 50, 500, [](auto& s) { test::SetTone(s, 1, 30, 40, 284, 15); }},
        {"one frame", 50, 1, [](auto& s) { test::SetTone(s, 1, 0, 1, 284, 15); }},
        {"noise only, held", 50, 3000,
         [](auto& s) {
             for (std::int32_t i = 0; i < 3000; ++i) {
                 s.Registers[7][i] = 0x3F & ~0x08;
                 s.Registers[8][i] = 12;
             }
         }},
        {"a header that says 65535 Hz: no search", 65535, 3000,
         [](auto& s) {
             for (std::int32_t f = 0; f < 3000; f += 30) test::SetTone(s, 0, f, f + 3, 284, 15);
         }},
        {"90001 frames at 200 Hz, two notes", 200, MaxFrames,
         [](auto& s) {
             test::SetTone(s, 0, 5, 9, 284, 15);
             test::SetTone(s, 0, 89000, 89004, 284, 15);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = test::EmptyStore(c.frames);
        store->FrameRate = c.rate;
        c.play(*store);
        const FileTime time = Written(*store);
        // The 120 ms row a sixteenth from the first struck note on (a lead of
        // rest before it at a tempo of its own), real time kept.
        ASSERT_GE(time.tempos.size(), 1u);
        ASSERT_LE(time.tempos.size(), 2u);
        EXPECT_EQ(time.tempos.back().second,
                  static_cast<std::uint32_t>(std::lround(4 * std::lround(0.12 * c.rate) * 1e6 / c.rate)));
        EXPECT_NEAR(time.Seconds(time.endTick), c.frames / double(c.rate), 0.001 + 4 * 0.12);
        if (!time.noteOns.empty()) {
            EXPECT_TRUE(time.OnLine(time.noteOns.front()));
        }
    }
}

}  // namespace
}  // namespace velmora
