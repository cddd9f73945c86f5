/*
 * Checks how drums are found in per-frame sound chip registers and turned into hits with a note, a
 * length and a volume. The first tests pin the lookups from noise period and sample number to a
 * note, on which the later expectations rest. The others write registers into a silent store, call
 * FindDrums or FindDigitalDrums and compare whole lists. Play fills a span of frames for one
 * voice, and Sweep calls it frame by frame to build a falling tone.
 */
#include "convert/ConversionSettings.h"
#include "convert/GmDrums.h"
#include "support/SongBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace velmora {

// The stream operators stand outside the unnamed namespace so that googletest can find them by
// argument-dependent lookup when it prints a mismatch. The int{} conversions make byte values
// print as numbers rather than characters.
std::ostream& operator<<(std::ostream& out, const DrumHit& hit) {
    return out << "{frame " << hit.Frame << ", " << hit.Frames << " frames, note " << int{hit.Note}
               << ", volume " << int{hit.Volume} << '}';
}

std::ostream& operator<<(std::ostream& out, const ToneDrum& drum) {
    return out << "{voice " << drum.Voice << ", frame " << drum.FirstFrame << ", " << drum.FrameCount << " frames}";
}

std::ostream& operator<<(std::ostream& out, const DigitalDrumStart& start) {
    return out << "{frame " << start.Frame << ", voice " << start.Voice << ", sample " << int{start.Sample} << '}';
}

namespace {

// The rows stand on both sides of the changes: 6/7 and 15/16 for noise alone, 6/7 and 11/12 with a
// falling tone. 0xE3 keeps only its low five bits, 3, and so gives the same notes as 0 and 6.
TEST(GmDrums, NoiseMap) {
    struct Row {
        int period;
        std::uint8_t alone, withFallingTone;
    };
    const Row rows[] = {
        {0, 42, 38}, {6, 42, 38}, {7, 38, 38}, {11, 38, 38}, {12, 38, 36},
        {15, 38, 36}, {16, 40, 36}, {31, 40, 36}, {0xE3, 42, 38},  // only bits 4-0 count
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.period);
        EXPECT_EQ(DrumNoteForNoise(static_cast<std::uint8_t>(row.period), false), row.alone);
        EXPECT_EQ(DrumNoteForNoise(static_cast<std::uint8_t>(row.period), true), row.withFallingTone);
    }
}

TEST(GmDrums, SampleMap) {
    const std::uint8_t kit[] = {36, 38, 42, 46, 49, 45, 48, 39, 36, 38};
    for (std::uint8_t sample = 0; sample < std::size(kit); ++sample)
        EXPECT_EQ(DrumNoteForSample(sample), kit[sample]) << int{sample};
    // The highest number five bits can hold, far past the ten listed above, still gets a note.
    EXPECT_EQ(DrumNoteForSample(31), 39);
}

// Frames [from, to) of `voice`: tone period (0: tone off), noise on or off,
// volume; the noise period is shared by all voices.
void Play(SongRegisters& s, int voice, std::int32_t from, std::int32_t to, std::uint16_t period,
          bool noise, std::uint8_t volume, std::uint8_t noisePeriod) {
    for (std::int32_t i = from; i < to; ++i) {
        auto& mixer = s.Registers[7][i];
        // A set bit switches a source off: bit `voice` for the tone, three bits higher for the
        // noise. Both are set and then cleared as needed, so the bits of the other voices survive.
        // Noise alone on voice 2 sets 0x24 and clears 0x20, leaving 0x04.
        mixer = static_cast<std::uint8_t>(mixer | (1 << voice) | (8 << voice));
        if (period != 0) mixer = static_cast<std::uint8_t>(mixer & ~(1 << voice));
        if (noise) mixer = static_cast<std::uint8_t>(mixer & ~(8 << voice));
        // The period is split into a low and a high byte: 300 becomes 44 here and 1 in the next
        // register.
        s.Registers[2 * voice][i] = static_cast<std::uint8_t>(period);
        s.Registers[2 * voice + 1][i] = static_cast<std::uint8_t>(period >> 8);
        s.Registers[8 + voice][i] = volume;
        s.Registers[6][i] = noisePeriod;
    }
}

// A tone voice, decaying, whose period grows by `factor` each frame.
void Sweep(SongRegisters& s, int voice, std::int32_t from, int frames, double factor,
           std::uint8_t noisePeriod, bool noise = true) {
    // Kept as a double so that rounding does not build up. A growing period is a falling pitch:
    // factor 1.5 gives 200, 300, 450, 675. The volume is 15 - f, so more than 16 frames would wrap
    // it below zero.
    double period = 200;
    for (int f = 0; f < frames; ++f, period *= factor)
        Play(s, voice, from + f, from + f + 1, static_cast<std::uint16_t>(period), noise,
             static_cast<std::uint8_t>(15 - f), noisePeriod);
}

struct Case {
    const char* name;
    std::function<void(SongRegisters&)> play;  // on a silent song of 20 frames
    std::vector<DrumHit> hits;
    std::vector<ToneDrum> toneDrums;
};

TEST(GmDrums, DrumsFromRegisters) {
    // N frames of Sweep hold N - 1 falls: 4 frames make three falls, still a drum, and 6 make
    // five, a slide. A semitone is a ratio of about 1.059, so a factor of 1.1 counts as a fall and
    // 1.05 does not.
    const Case cases[] = {
        {"silence", [](auto&) {}, {}, {}},
        {"a short burst of high noise is a closed hi-hat",
         [](auto& s) { Play(s, 2, 3, 5, 0, true, 12, 2); }, {{3, 2, 42, 12}}, {}},
        {"held noise is a short note all the same",
         [](auto& s) { Play(s, 1, 0, 20, 0, true, 9, 9); }, {{0, 4, 38, 9}}, {}},
        {"a decaying burst is one hit, a louder frame strikes again",
         [](auto& s) {
             // From 10 to 15 is a rise of 5 steps, enough to strike again, so the first hit ends
             // after 2 frames.
             Play(s, 0, 2, 3, 0, true, 15, 20);
             Play(s, 0, 3, 4, 0, true, 10, 20);
             Play(s, 0, 4, 5, 0, true, 15, 20);
         },
         {{2, 2, 40, 15}, {4, 1, 40, 15}}, {}},
        {"one drum sound, one hit: a burst that moves to another drum's period goes on",
         [](auto& s) {
             // Period 3 alone means note 42 and period 10 means 38; the hit keeps the note it
             // started with.
             Play(s, 0, 0, 2, 0, true, 15, 3);
             Play(s, 0, 2, 4, 0, true, 15, 10);
         },
         {{0, 4, 42, 15}}, {}},
        {"a rise of less than 4 steps is the same sound, at its loudest",
         [](auto& s) {
             // The rise from 9 to 12 is only 3 steps, so the hit goes on and takes volume 12. The
             // noise lasts 9 frames, the hit 4.
             Play(s, 1, 3, 4, 0, true, 9, 9);
             Play(s, 1, 4, 5, 0, true, 12, 9);
             Play(s, 1, 5, 12, 0, true, 6, 9);
         },
         {{3, 4, 38, 12}}, {}},
        {"noise at volume 0 or switched off is not heard",
         [](auto& s) {
             Play(s, 0, 0, 5, 0, true, 0, 3);
             Play(s, 1, 5, 10, 300, false, 15, 3);
         },
         {}, {}},
        {"the loudest voice mixing the noise sets the volume; envelope mode follows the envelope: never started, silent",
         [](auto& s) {
             Play(s, 0, 6, 7, 0, true, 4, 1);
             Play(s, 2, 6, 7, 0, true, 0x10, 1);
         },
         {{6, 1, 42, 4}}, {}},
        {"a one-shot decay started in the frame is loud",
         [](auto& s) {
             Play(s, 0, 6, 7, 0, true, 4, 1);
             Play(s, 2, 6, 7, 0, true, 0x10, 1);
             // Writing the shape starts the envelope, and 0 is a single decay. The 0x10 below is
             // the high byte of its period, 4096 in all, so the decay is slow and still near its
             // top in this frame.
             s.Registers[13][6] = 0;
             s.Registers[12][6] = 0x10;
         },
         {{6, 1, 42, 15}}, {}},
        {"a decay over before the frame is silent",
         [](auto& s) {
             Play(s, 0, 6, 7, 0, true, 4, 1);
             Play(s, 2, 6, 7, 0, true, 0x10, 1);
             s.Registers[13][0] = 0;
             // A period of 1, held from frame 0 up to the tested frame, ends the decay long before
             // frame 6. Voice 2 is then silent and the 4 of voice 0 counts.
             for (int i = 0; i < 7; ++i) s.Registers[11][i] = 1;
         },
         {{6, 1, 42, 4}}, {}},
        {"tone and low noise falling fast for three frames are one bass drum",
         [](auto& s) { Sweep(s, 0, 5, 4, 1.5, 20); }, {{5, 4, 36, 15}}, {{0, 5, 4}}},
        {"with high noise it is a snare; a fall of one frame is enough",
         [](auto& s) { Sweep(s, 1, 0, 2, 1.1, 4); }, {{0, 2, 38, 15}}, {{1, 0, 2}}},
        {"a fall of five frames is a slide, and only its noise drums",
         [](auto& s) { Sweep(s, 2, 0, 6, 1.2, 4); }, {{0, 4, 42, 15}}, {}},
        {"a fall slower than a semitone a frame is no drum",
         [](auto& s) { Sweep(s, 2, 0, 3, 1.05, 20); }, {{0, 3, 40, 15}}, {}},
        {"a steady tone mixing noise is no drum",
         [](auto& s) { Play(s, 0, 0, 3, 300, true, 15, 20); }, {{0, 3, 40, 15}}, {}},
        {"a falling tone without noise is no drum",
         [](auto& s) { Sweep(s, 0, 0, 3, 1.5, 20, false); }, {}, {}},
        {"a chip drum that falls again at once, without a rise that strikes it, is one hit",
         [](auto& s) {
             // The volume falls 15, 14, 13 and returns to 15 at frame 8, a rise of 2 that is too
             // small to strike. Both falls are still listed as tone drums.
             Sweep(s, 0, 5, 3, 1.5, 20);
             Sweep(s, 0, 8, 3, 1.5, 20);
         },
         {{5, 3, 36, 15}}, {{0, 5, 3}, {0, 8, 3}}},
        {"noise on another voice during a bass drum is part of that drum",
         [](auto& s) {
             // By itself, noise of period 20 would be note 40; during the bass drum it must add no
             // hit.
             Sweep(s, 0, 10, 3, 1.5, 20);
             Play(s, 2, 10, 11, 0, true, 8, 20);
         },
         {{10, 3, 36, 15}}, {{0, 10, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case, since registers left by an earlier one would add hits.
        auto store = test::EmptyStore(20);
        c.play(*store);
        const SongDrums drums = FindDrums(*store, ConversionSettings{});
        EXPECT_EQ(drums.Hits, c.hits);
        EXPECT_EQ(drums.ToneDrums, c.toneDrums);
    }
}

struct DigitalCase {
    const char* name;
    std::uint8_t kind;  // 3 YM5!, 4 YM6!
    int reg;
    std::uint8_t value;
    std::vector<DigitalDrumStart> starts;
};

// For YM6! bits 7-6 hold the effect and bits 5-4 the voice, counted from 1: 0x60 is effect 01 on
// voice 2, which is B. The sample number comes from that voice's volume register, here 0x13. The
// low four bits, as in 0x60 | 0x0F, must not matter.
TEST(GmDrums, DigitalDrumBits) {
    // Frame 7; the volume registers of A, B, C hold 0x05, 0x13 and 0x0A.
    const DigitalCase cases[] = {
        {"YM5!: register 3 bits 5-4 = 1 start a drum on voice A", 3, 3, 0x10 | 0x02, {{7, 0, 5}}},
        {"YM5!: = 2, voice B; the sample number has five bits", 3, 3, 0x20, {{7, 1, 0x13}}},
        {"YM5!: = 3, voice C", 3, 3, 0x3F, {{7, 2, 0x0A}}},
        {"YM5!: register 1 bits 5-4 are a timer synth, no drum", 3, 1, 0x30, {}},
        {"YM6!: slot 1 (register 1) effect 01 on voice B", 4, 1, 0x60 | 0x0F, {{7, 1, 0x13}}},
        {"YM6!: slot 2 (register 3) effect 01 on voice C", 4, 3, 0x70, {{7, 2, 0x0A}}},
        {"YM6!: effect 00 is a SID voice", 4, 3, 0x10, {}},
        {"YM6!: effect 11 is a sync buzzer", 4, 1, 0xD0, {}},
        {"YM6!: effect 01 with no voice is none", 4, 1, 0x40, {}},
        {"YM3!: no effect bits at all", 1, 3, 0x10, {}},
    };
    for (const DigitalCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = test::EmptyStore(10);
        store->FormatKind = c.kind;
        // Three different values, so the sample number of a start shows which voice's register was
        // read.
        store->Registers[8][7] = 0x05;
        store->Registers[9][7] = 0x13;
        store->Registers[10][7] = 0x0A;
        store->Registers[c.reg][7] = c.value;
        EXPECT_EQ(FindDigitalDrums(*store), c.starts);
        // Each start is also a hit of its sample's drum.
        std::vector<DrumHit> hits;
        // A digital hit lasts 4 frames at volume 15, and its note comes from the sample map:
        // sample 5 gives 45.
        for (const auto& start : c.starts) hits.push_back({start.Frame, 4, DrumNoteForSample(start.Sample), 15});
        EXPECT_EQ(FindDrums(*store, ConversionSettings{}).Hits, hits);
    }
}

TEST(GmDrums, HitsOfOneDrumNeverOverlap) {
    // A digital bass drum at frame 2 and another at frame 4: the first ends
    // where the second starts.
    auto store = test::EmptyStore(10);
    store->FormatKind = 3;
    store->Registers[3][2] = 0x10;
    store->Registers[3][4] = 0x10;
    // With 4 frames the first hit would cover 2 to 5, so the start at 4 cuts it to 2 frames.
    // Nothing follows the second, which keeps its 4.
    EXPECT_EQ(FindDrums(*store, ConversionSettings{}).Hits, (std::vector<DrumHit>{{2, 2, 36, 15}, {4, 4, 36, 15}}));
}

}  // namespace
}  // namespace velmora
