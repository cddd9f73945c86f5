// The row found from a song's rhythm: its spacing and phase, from struck
// notes, drum hits and notes that move without silence; the fallback where
// a song has too little rhythm to tell.
#include "convert/ConversionSettings.h"
#include "convert/RowFinder.h"
#include "frames/FrameDecoder.h"
#include "support/SongBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace velmora {
namespace {

using test::SetTone;

constexpr std::uint16_t A4 = 284, C5 = 239, E5 = 190;  // about 440, 523 and 658 Hz at 2 MHz

// Voice `voice` struck at each of `frames`, sounding `length` frames.
void Strike(SongRegisters& s, int voice, const std::vector<std::int32_t>& frames, std::int32_t length = 2) {
    for (const std::int32_t f : frames) SetTone(s, voice, f, f + length, A4, 15);
}

std::vector<std::int32_t> Every(std::int32_t spacing, std::int32_t from, int count) {
    std::vector<std::int32_t> frames;
    for (int n = 0; n < count; ++n) frames.push_back(from + n * spacing);
    return frames;
}

// Noise heard on voice C alone for one frame at each of `frames`.
void Drum(SongRegisters& s, const std::vector<std::int32_t>& frames) {
    for (const std::int32_t f : frames) {
        s.Registers[7][f] = static_cast<std::uint8_t>(0x3F & ~0x20);
        s.Registers[10][f] = 15;
        s.Registers[6][f] = 5;
    }
}

struct Case {
    const char* name;
    std::uint16_t rate;
    std::int32_t frames;
    std::function<void(SongRegisters&)> play;
    Row row;  // Frames, Divisor, Phase, (share not compared), Found
};

TEST(RowFinder, TheRowFromTheRhythmAtItsPhase) {
    const Case cases[] = {
        {"struck every 5 frames", 50, 400, [](auto& s) { Strike(s, 0, Every(5, 0, 60)); }, {5, 1, 0, 0, true}},
        {"struck every 10, moving to a new note every 5 without silence: 5, not 10", 50, 700,
         [](auto& s) {
             for (std::int32_t f = 0; f < 600; f += 10) {
                 SetTone(s, 1, f, f + 5, A4, 15);
                 SetTone(s, 1, f + 5, f + 9, E5, 15);
             }
         },
         {5, 1, 0, 0, true}},
        {"struck every 4 frames from frame 3: phase 3", 50, 400, [](auto& s) { Strike(s, 2, Every(4, 3, 80)); },
         {4, 1, 3, 0, true}},
        {"every 6 frames is 6, not 3 nor 12", 50, 400,
         [](auto& s) {
             Strike(s, 0, Every(12, 0, 30));
             Strike(s, 1, Every(12, 6, 30));
         },
         {6, 1, 0, 0, true}},
        {"drum hits are struck notes", 50, 400, [](auto& s) { Drum(s, Every(8, 2, 40)); }, {8, 1, 2, 0, true}},
        {"a frame of noise leading into its voice's tone is one strike, at the noise", 50, 400,
         [](auto& s) {
             Drum(s, Every(8, 2, 40));
             for (const std::int32_t f : Every(8, 3, 40)) SetTone(s, 2, f, f + 3, A4, 15);
         },
         {8, 1, 2, 0, true}},
        {"arpeggio steps of a frame are ornament, not rhythm", 50, 400,
         [](auto& s) {
             for (std::int32_t f = 0; f < 320; f += 8)
                 for (std::int32_t i = 0; i < 6; ++i)
                     SetTone(s, 0, f + i, f + i + 1, std::array<std::uint16_t, 3>{A4, C5, E5}[i % 3], 15);
         },
         {8, 1, 0, 0, true}},
        {"50 Hz music at 60 Hz: rows of 4.8 frames", 60, 500,
         [](auto& s) {
             for (int n = 0; n < 100; ++n) Strike(s, 0, {static_cast<std::int32_t>(std::lround(4.8 * n))});
         },
         {24, 5, 0, 0, true}},
        {"200 Hz: every 24 frames from 5", 200, 2000, [](auto& s) { Strike(s, 0, Every(24, 5, 80), 6); },
         {24, 1, 5, 0, true}},
        // Too little to tell: the 120 ms fallback, its grid from the first
        // struck note.
        {"no struck note", 50, 400, [](auto&) {}, {6, 1, 0, 0, false}},
        {"one note", 50, 400, [](auto& s) { Strike(s, 0, {17}); }, {6, 1, 5, 0, false}},
        {"one frame", 50, 1, [](auto& s) { Strike(s, 0, {0}, 1); }, {6, 1, 0, 0, false}},
        {"noise held throughout", 50, 400, [](auto& s) { Drum(s, Every(1, 0, 400)); }, {6, 1, 0, 0, false}},
        {"at 200 Hz: 24 frames", 200, 90001, [](auto& s) { Strike(s, 0, {100, 90000}, 1); }, {24, 1, 4, 0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = test::EmptyStore(c.frames);
        store->FrameRate = c.rate;
        c.play(*store);
        const Row row = FindRow(*store, ConversionSettings{});
        EXPECT_EQ(row.Frames, c.row.Frames);
        EXPECT_EQ(row.Divisor, c.row.Divisor);
        EXPECT_EQ(row.Phase, c.row.Phase);
        EXPECT_EQ(row.Found, c.row.Found);
        if (row.Found) {
            EXPECT_GE(row.ShareOfStruck, 0.99);
        }
    }
}

TEST(RowFinder, OnsetsFollowTheOneStruckNoteRule) {
    // A voice held at one volume, re-attacked by 4 steps every 10 frames;
    // a rise of 3 steps in between strikes nothing.
    auto store = test::EmptyStore(100);
    SetTone(*store, 0, 0, 100, A4, 8);
    for (std::int32_t f = 10; f < 100; f += 10) store->Registers[8][f] = 12;
    for (std::int32_t f = 15; f < 100; f += 10) store->Registers[8][f] = 11;
    const RhythmOnsets onsets = FindRhythmOnsets(*store, ConversionSettings{});
    std::vector<std::int32_t> expected = {0};
    for (std::int32_t f = 10; f < 100; f += 10) expected.push_back(f);
    EXPECT_EQ(onsets.Struck, expected);
    EXPECT_TRUE(onsets.Moves.empty());
    ASSERT_GE(ReattackSteps, 4);
}

TEST(RowFinder, PrintedAsFramesWithAFraction) {
    EXPECT_EQ((Row{5, 1, 3, 0, true}.LengthText()), "5");
    EXPECT_EQ((Row{24, 5, 8, 0, true}.LengthText()), "4.8");
    EXPECT_EQ((Row{24, 5, 8, 0, true}.PhaseText()), "1.6");
    EXPECT_EQ((Row{25, 3, 1, 0, true}.LengthText()), "8.33");
}

TEST(RowFinder, AVoiceSoundingItsNoiseAloneIsNotSilent) {
    // Voice C: a frame of noise alone, then its tone. Where the tone is no
    // louder than the noise by 4 steps it goes on from the drum; where it
    // rises by 4 or more it is struck too.
    auto store = test::EmptyStore(40);
    Drum(*store, {2, 12, 22});
    store->Registers[10][22] = 8;
    SetTone(*store, 2, 3, 6, A4, 15);
    SetTone(*store, 2, 13, 16, A4, 12);
    SetTone(*store, 2, 23, 26, A4, 12);
    // A tone after a frame of silence is struck as ever.
    SetTone(*store, 2, 33, 36, A4, 12);
    const RhythmOnsets onsets = FindRhythmOnsets(*store, ConversionSettings{});
    EXPECT_EQ(onsets.Struck, (std::vector<std::int32_t>{2, 12, 22, 23, 33}));
}

}  // namespace
}  // namespace velmora
