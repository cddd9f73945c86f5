// The chip emulator measured from its samples: pitch by zero crossings,
// envelope ramps against the datasheet's 1.5 dB steps, noise, stereo
// placement, DC removal and seeking.
#include "lha/LhaArchive.h"
#include "song/PackedSongLoader.h"
#include "support/RecordingDisplay.h"
#include "support/RenderAll.h"
#include "support/SongBuilder.h"
#include "synth/ChipRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

namespace velmora {
namespace {

using test::EmptyStore;
using test::RenderAll;
using test::SetTone;

std::vector<float> Channel(const std::vector<float>& interleaved, int channels, int which) {
    std::vector<float> out;
    for (std::size_t i = which; i < interleaved.size(); i += channels) out.push_back(interleaved[i]);
    return out;
}

// Frequency from the rising zero crossings (interpolated between samples)
// after `skip` samples, while the DC filter settles.
double MeasureFrequency(const std::vector<float>& s, int rate, std::size_t skip) {
    std::vector<double> crossings;
    for (std::size_t i = skip + 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) crossings.push_back(i - 1 + s[i - 1] / (s[i - 1] - s[i]));
    if (crossings.size() < 3) return 0;
    return (crossings.size() - 1) * rate / (crossings.back() - crossings.front());
}

double Rms(const std::vector<float>& s, std::size_t from = 0) {
    double sum = 0;
    for (std::size_t i = from; i < s.size(); ++i) sum += s[i] * s[i];
    return s.size() > from ? std::sqrt(sum / (s.size() - from)) : 0;
}

struct PitchCase {
    const char* name;
    std::uint32_t clock;
    std::uint16_t period;
    int rate;
};

void PrintTo(const PitchCase& c, std::ostream* os) { *os << c.name; }

class ChipPitch : public testing::TestWithParam<PitchCase> {};

TEST_P(ChipPitch, HeldToneSoundsAtClockOver16Periods) {
    const auto& c = GetParam();
    auto song = EmptyStore(100);
    song->ClockHz = c.clock;
    SetTone(*song, 1, 0, 100, c.period, 15);
    ChipRenderer renderer(*song, c.rate, 1);
    const auto samples = RenderAll(renderer);
    const double expected = c.clock / (16.0 * std::max<int>(c.period, 1));
    EXPECT_NEAR(MeasureFrequency(samples, c.rate, c.rate / 5), expected, expected * 0.002) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, ChipPitch,
    testing::Values(PitchCase{"AtariST_A440", 2000000, 284, 44100}, PitchCase{"AtariST_48k", 2000000, 284, 48000},
                    PitchCase{"OneMHz", 1000000, 284, 44100}, PitchCase{"Amstrad", 1773400, 284, 48000},
                    PitchCase{"Low", 2000000, 4095, 44100}, PitchCase{"High", 2000000, 25, 44100},
                    PitchCase{"ZeroActsAsOne", 1000000, 0, 192000}),
    [](const auto& info) { return std::string(info.param.name); });

// A song may declare any clock; past what --clock takes (10 MHz) it plays
// as at 10 MHz, so that 4 GHz does not turn a second of sound into minutes.
TEST(ChipPitchLimit, ClocksBeyondTenMegahertzPlayAsTenMegahertz) {
    auto song = EmptyStore(50);
    song->ClockHz = 0xFFFFFFFF;
    SetTone(*song, 0, 0, 50, 2000, 15);
    ChipRenderer renderer(*song, 44100, 1);
    EXPECT_NEAR(MeasureFrequency(RenderAll(renderer), 44100, 8820), 10e6 / (16 * 2000), 10e6 / (16 * 2000) * 0.002);
}

// Amplitude of one frequency in a Hann-windowed stretch of samples.
double Magnitude(const std::vector<float>& s, double hz, int rate) {
    double re = 0, im = 0;
    const double n = static_cast<double>(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * M_PI * i / n);
        re += s[i] * window * std::cos(2 * M_PI * hz * i / rate);
        im += s[i] * window * std::sin(2 * M_PI * hz * i / rate);
    }
    return std::hypot(re, im) / n;
}

TEST(ChipRender, HighSquareWaveDoesNotAlias) {
    // Period 18 at 2 MHz is 6944 Hz; its odd harmonics above 22050 Hz must
    // not fold back into the audible band. Sampling the square wave plainly
    // leaves them some 20 dB below the tone.
    constexpr int Rate = 44100;
    auto song = EmptyStore(75);
    SetTone(*song, 0, 0, 75, 18, 15);
    ChipRenderer renderer(*song, Rate, 1);
    auto samples = RenderAll(renderer);
    samples.erase(samples.begin(), samples.begin() + Rate / 4);
    const double f0 = 2e6 / (16 * 18);
    const double tone = Magnitude(samples, f0, Rate);
    for (int harmonic = 5; harmonic <= 31; harmonic += 2) {
        double alias = std::fmod(harmonic * f0, Rate);
        if (alias > Rate / 2) alias = Rate - alias;
        if (alias < 30) continue;
        EXPECT_LT(20 * std::log10(Magnitude(samples, alias, Rate) / tone), -50)
            << "harmonic " << harmonic << " folds to " << alias << " Hz";
    }
}

// The datasheet's envelope pictures, one symbol per ramp of 32 steps:
// '\' falling, '/' rising, '_' held low, '^' held high.
struct EnvelopeCase {
    int shape;
    const char* ramps;
};

constexpr EnvelopeCase EnvelopeShapes[] = {
    {0, "\\___"}, {1, "\\___"}, {2, "\\___"},  {3, "\\___"},  {4, "/___"},    {5, "/___"},
    {6, "/___"},  {7, "/___"},  {8, "\\\\\\\\"}, {9, "\\___"}, {10, "\\/\\/"}, {11, "\\^^^"},
    {12, "////"}, {13, "/^^^"}, {14, "/\\/\\"}, {15, "/___"},
};

TEST(ChipEnvelope, AllShapesFollowTheDatasheetRamps) {
    constexpr int Rate = 44100;
    constexpr int Period = 1000;  // 4 ms a step at 2 MHz, 128 ms a ramp
    for (const auto& shape : EnvelopeShapes) {
        auto song = EmptyStore(30);
        // Voice A on the envelope, its tone and noise gated off (held high);
        // voice B holds the full fixed volume as the reference level.
        for (int f = 0; f < 30; ++f) {
            song->Registers[8][f] = 0x10;
            song->Registers[11][f] = Period & 0xFF;
            song->Registers[12][f] = Period >> 8;
        }
        song->Registers[13][0] = static_cast<std::uint8_t>(shape.shape);
        auto reference = EmptyStore(30);
        for (int f = 0; f < 30; ++f) reference->Registers[9][f] = 15;

        ChipRenderer renderer(*song, Rate, 1), full(*reference, Rate, 1);
        renderer.SetDcRemoval(false);
        full.SetDcRemoval(false);
        const auto samples = RenderAll(renderer);
        const float top = RenderAll(full)[Rate / 10];
        ASSERT_GT(top, 0.1f);

        for (int step = 0; step < 4 * 32; ++step) {
            const char ramp = shape.ramps[step / 32];
            const int i = step % 32;
            const int level = ramp == '/' ? i : ramp == '\\' ? 31 - i : ramp == '^' ? 31 : 0;
            const auto at = static_cast<std::size_t>((step + 0.5) * 8.0 * Period / 2000000 * Rate);
            const double measured = samples.at(at) / top;
            const std::string where = "shape " + std::to_string(shape.shape) + " step " + std::to_string(step);
            if (level == 0) {
                EXPECT_LT(measured, 0.01) << where;
            } else {
                // 1.5 dB below full scale per level.
                const double expected = std::pow(10.0, -1.5 * (31 - level) / 20.0);
                EXPECT_NEAR(measured, expected, expected * 0.03 + 0.0005) << where;
            }
        }
    }
}

TEST(ChipEnvelope, RampLastsTwoHundredFiftySixPeriodsOverClock) {
    // A repeating sawtooth (shape 8) heard through a gated-off voice is a
    // tone of clock / (256 * period).
    auto song = EmptyStore(100);
    for (int f = 0; f < 100; ++f) {
        song->Registers[8][f] = 0x10;
        song->Registers[11][f] = 0x2C;  // 300
        song->Registers[12][f] = 0x01;
    }
    song->Registers[13][0] = 8;
    ChipRenderer renderer(*song, 44100, 1);
    EXPECT_NEAR(MeasureFrequency(RenderAll(renderer), 44100, 8820), 2e6 / (256 * 300), 2e6 / (256 * 300) * 0.002);
}

TEST(ChipEnvelope, RegisterThirteenRestartsUnless255) {
    // Shape 9 falls once and stays silent; a new write each second frame
    // restarts it, 255 leaves it alone.
    constexpr int Period = 100;  // one ramp = 12.8 ms, shorter than a frame
    for (const bool rewrite : {false, true}) {
        auto song = EmptyStore(50);
        for (int f = 0; f < 50; ++f) {
            song->Registers[8][f] = 0x10;
            song->Registers[11][f] = Period;
            song->Registers[13][f] = (f == 0 || (rewrite && f % 2 == 0)) ? 9 : 0xFF;
        }
        ChipRenderer renderer(*song, 44100, 1);
        const auto samples = RenderAll(renderer);
        const double late = Rms(samples, samples.size() / 2);
        if (rewrite)
            EXPECT_GT(late, 0.02);
        else
            EXPECT_LT(late, 0.001);
    }
}

TEST(ChipNoise, NoiseIsBroadbandAndFollowsItsPeriod) {
    auto crossingRate = [](std::uint8_t period, double* worstCorrelation) {
        auto song = EmptyStore(50);
        for (int f = 0; f < 50; ++f) {
            song->Registers[6][f] = period;
            song->Registers[7][f] = 0x3F & ~0x08;  // noise on voice A only
            song->Registers[8][f] = 15;
        }
        ChipRenderer renderer(*song, 44100, 1);
        auto s = RenderAll(renderer);
        s.erase(s.begin(), s.begin() + 4410);
        const double mean = std::accumulate(s.begin(), s.end(), 0.0) / s.size();
        for (auto& x : s) x -= static_cast<float>(mean);
        const double energy = std::inner_product(s.begin(), s.end(), s.begin(), 0.0);
        // No lag from 2 ms to 100 ms repeats the signal, as any tone would.
        *worstCorrelation = 0;
        for (std::size_t lag = 88; lag < 4410; lag += 7) {
            const double c = std::inner_product(s.begin() + lag, s.end(), s.begin(), 0.0) / energy;
            *worstCorrelation = std::max(*worstCorrelation, std::abs(c));
        }
        int crossings = 0;
        for (std::size_t i = 1; i < s.size(); ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
        return crossings / (s.size() / 44100.0);
    };
    double fastCorrelation = 0, slowCorrelation = 0;
    const double fast = crossingRate(1, &fastCorrelation), slow = crossingRate(31, &slowCorrelation);
    EXPECT_LT(fastCorrelation, 0.1);
    EXPECT_LT(slowCorrelation, 0.1);
    EXPECT_GT(fast, 4 * slow);
    EXPECT_GT(slow, 500);
}

// The YM2149's noise is a 17-bit shift register fed back from bits 0 and 3:
// it runs through all 131071 non-zero states before it repeats. A tap one
// bit off (bits 0 and 2) repeats after 114681. 131071 is prime, so a
// sequence that repeats after it and is not constant has no shorter period.
TEST(ChipNoise, ShiftRegisterRepeatsEvery131071Steps) {
    constexpr std::size_t Period = 131071;
    YmChip chip;
    WriteChipRegister(chip, 6, 0);          // period 0 acts as 1: a shift every 2 ticks
    WriteChipRegister(chip, 7, 0x3F & ~0x08);  // noise on voice A only
    WriteChipRegister(chip, 8, 15);
    std::vector<std::uint8_t> bits;
    for (std::size_t i = 0; i < 2 * Period + 64; ++i) {
        ASSERT_EQ(TicksToNextChange(chip), 2u);
        AdvanceChip(chip, 2);
        bits.push_back(ChipOutput(chip)[0] > 0 ? 1 : 0);
    }
    std::size_t ones = 0, mismatches = 0, shorterMatches = 0;
    for (std::size_t i = 0; i < Period + 64; ++i) {
        ones += bits[i] != 0;
        mismatches += bits[i] != bits[i + Period];
        shorterMatches += bits[i] == bits[i + 114681];
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_LT(shorterMatches, Period / 2 + 1000);
    // A maximal sequence holds one more 1 than 0s in each period.
    EXPECT_NEAR(static_cast<double>(ones), (Period + 64) / 2.0, 200);
}

TEST(ChipRender, StereoPlacesALeftBCentreCRight) {
    for (int voice = 0; voice < 3; ++voice) {
        auto song = EmptyStore(25);
        SetTone(*song, voice, 0, 25, 284, 15);
        ChipRenderer renderer(*song, 48000, 2);
        const auto samples = RenderAll(renderer);
        const double left = Rms(Channel(samples, 2, 0)), right = Rms(Channel(samples, 2, 1));
        const std::string which = "voice " + std::to_string(voice);
        if (voice == 0) {
            EXPECT_LT(right, left * 0.001) << which;
        } else if (voice == 1) {
            EXPECT_NEAR(left, right, left * 0.001) << which;
        } else {
            EXPECT_LT(left, right * 0.001) << which;
        }
        EXPECT_GT(std::max(left, right), 0.1) << which;
    }
}

TEST(ChipRender, ConstantLevelsLoseTheirDcOffset) {
    // A voice with tone and noise gated off is a constant level: after the
    // DC filter it fades to nothing, while a held tone stays centred on 0.
    auto song = EmptyStore(150);
    for (int f = 0; f < 150; ++f) song->Registers[8][f] = 15;
    SetTone(*song, 1, 0, 150, 500, 15);
    ChipRenderer renderer(*song, 44100, 1);
    const auto samples = RenderAll(renderer);
    const std::vector<float> last(samples.end() - 44100, samples.end());
    EXPECT_NEAR(std::accumulate(last.begin(), last.end(), 0.0) / last.size(), 0.0, 0.002);
    EXPECT_GT(Rms(last), 0.1);
    for (float x : samples) ASSERT_LE(std::abs(x), 1.0f);
}

TEST(ChipRender, VoiceMaskSilencesOnlyTheMutedVoices) {
    // One voice each: a tone on A, an envelope bass on B (its tone in
    // envelope mode), noise alone on C, and a tone with noise on A.
    enum Fixture { ToneOnA, BassOnB, NoiseOnC, ToneAndNoiseOnA };
    auto make = [](Fixture fixture) {
        auto song = EmptyStore(50);
        for (int f = 0; f < 50; ++f) {
            song->Registers[6][f] = 7;
            song->Registers[11][f] = 40;
            song->Registers[13][f] = f == 0 ? 8 : 0xFF;  // a falling saw, repeated
        }
        if (fixture == ToneOnA) SetTone(*song, 0, 0, 50, 284, 15);
        if (fixture == BassOnB) {
            SetTone(*song, 1, 0, 50, 568, 15);
            for (int f = 0; f < 50; ++f) song->Registers[9][f] = 0x10;
        }
        for (int f = 0; f < 50; ++f) {
            if (fixture == NoiseOnC) {
                song->Registers[7][f] = 0x3F & ~0x20;
                song->Registers[10][f] = 15;
            }
            if (fixture == ToneAndNoiseOnA) {
                SetTone(*song, 0, f, f + 1, 284, 15);
                song->Registers[7][f] = 0x3F & ~0x09;
            }
        }
        return song;
    };
    struct Case {
        Fixture fixture;
        std::uint8_t mask;
        bool sounds;
    };
    const Case cases[] = {
        {ToneOnA, 0x1F, true},  {ToneOnA, 0x1E, false},         {ToneOnA, 0x01, true},
        {ToneOnA, 0x1D, true},  {BassOnB, 0x1F, true},          {BassOnB, 0x17, false},
        {BassOnB, 0x1D, true},  {NoiseOnC, 0x0F, false},        {NoiseOnC, 0x1B, true},
        {NoiseOnC, 0x10, true}, {ToneAndNoiseOnA, 0x1E, true},  {ToneAndNoiseOnA, 0x0F, true},
        {ToneAndNoiseOnA, 0x0E, false},
    };
    for (const Case& c : cases) {
        const auto song = make(c.fixture);
        ChipRenderer renderer(*song, 44100, 1);
        renderer.SetVoiceMask(c.mask);
        // From a seek too: the chip is set up through the same mask.
        renderer.Seek(5);
        const auto samples = RenderAll(renderer);
        const double rms = Rms(samples, 2205);
        const std::string which = "fixture " + std::to_string(c.fixture) + " mask " + std::to_string(c.mask);
        if (c.sounds)
            EXPECT_GT(rms, 0.05) << which;
        else
            EXPECT_LT(rms, 1e-4) << which;
    }
}

TEST(ChipRender, LengthFollowsFramesAndFrameRate) {
    for (const std::uint16_t frameRate : {50, 60, 300}) {
        for (const int rate : {44100, 48000}) {
            auto song = EmptyStore(321);
            song->FrameRate = frameRate;
            ChipRenderer renderer(*song, rate, 2);
            const double seconds = 321.0 / frameRate;
            EXPECT_NEAR(static_cast<double>(renderer.Length()) / rate, seconds, 1.0 / frameRate);
            EXPECT_EQ(RenderAll(renderer).size(), static_cast<std::size_t>(renderer.Length()) * 2);
            EXPECT_EQ(renderer.Render(std::span<float>()), 0u);
        }
    }
}

TEST(ChipRender, SeekStartsAtTheFrameWithTheEnvelopeWhereItWouldBe) {
    // Frames 0-99 hold a 440 Hz tone on A; from frame 100 voice B plays the
    // envelope written at frame 100: shape 13 rises once and stays high,
    // shape 9 falls once and stays silent. Seeking past the ramp must not
    // play it again.
    for (const int shape : {9, 13}) {
        auto song = EmptyStore(200);
        SetTone(*song, 0, 0, 100, 284, 15);
        for (int f = 100; f < 200; ++f) {
            song->Registers[9][f] = 0x10;
            song->Registers[11][f] = 200;  // 25.6 ms a ramp
        }
        song->Registers[13][100] = static_cast<std::uint8_t>(shape);
        ChipRenderer renderer(*song, 44100, 1);
        renderer.SetDcRemoval(false);

        renderer.Seek(50);
        EXPECT_EQ(renderer.Position(), 50 * 882);
        std::vector<float> block(44100 / 2);
        ASSERT_EQ(renderer.Render(block), block.size());
        EXPECT_NEAR(MeasureFrequency([&] {
                        auto centred = block;
                        const float mean = std::accumulate(block.begin(), block.end(), 0.0f) / block.size();
                        for (auto& x : centred) x -= mean;
                        return centred;
                    }(), 44100, 100),
                    440.14, 440.14 * 0.002);

        renderer.Seek(150);
        std::vector<float> after(4410);
        ASSERT_EQ(renderer.Render(after), after.size());
        const auto [low, high] = std::minmax_element(after.begin() + 100, after.end());
        if (shape == 13) {
            EXPECT_GT(*low, 0.2f) << "shape 13 stays high";
        } else {
            EXPECT_LT(*high, 0.001f) << "shape 9 stays silent";
        }
    }
}

TEST(ChipRender, Pcm16MatchesTheFloats) {
    auto song = EmptyStore(20);
    SetTone(*song, 2, 0, 20, 100, 12);
    ChipRenderer floats(*song, 44100, 2), shorts(*song, 44100, 2);
    const auto f = RenderAll(floats);
    std::vector<std::int16_t> s(f.size() + 10);
    ASSERT_EQ(shorts.Render(s), f.size() / 2);
    for (std::size_t i = 0; i < f.size(); ++i) ASSERT_NEAR(s[i], f[i] * 32767.0f, 1.0f) << i;
}

TEST(ChipCorpus, RealSongsRenderAtTheirOwnClockAndFrameRate) {
    // Every song the reader takes: a second from the start and from the
    // middle, finite and within range, not silent throughout, as long as
    // its frames at its frame rate.
    const std::filesystem::path dir = VELMORA_CORPUS_DIR;
    if (!std::filesystem::exists(dir / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << dir;
    const auto song = std::make_unique<SongRegisters>();
    TLhaArchive archive;
    int rendered = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".ym") continue;
        SCOPED_TRACE(entry.path().filename().string());
        test::RecordingDisplay display;
        try {
            LoadChosenSongFile(entry.path(), archive, *song, display);
        } catch (const std::exception&) {
            continue;  // damaged songs are the reader's tests
        }
        if (!display.enabled || song->FrameCount == 0) continue;
        ChipRenderer renderer(*song, 48000, 2);
        const double seconds = static_cast<double>(song->FrameCount) / song->FrameRate;
        EXPECT_NEAR(static_cast<double>(renderer.Length()) / 48000, seconds, 1.0 / song->FrameRate);
        double energy = 0;
        for (const std::int32_t from : {0, song->FrameCount / 2}) {
            renderer.Seek(from);
            std::vector<float> block(2 * 48000);
            block.resize(2 * renderer.Render(block));
            for (const float x : block) {
                ASSERT_TRUE(std::isfinite(x));
                ASSERT_LE(std::abs(x), 1.0f);
                energy += x * x;
            }
        }
        EXPECT_GT(energy, 0.0);
        ++rendered;
    }
    EXPECT_GT(rendered, 10);
}

}  // namespace
}  // namespace velmora
