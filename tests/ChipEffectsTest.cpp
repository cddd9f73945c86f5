// The timer effects of YM5!/YM6! songs measured from the chip's samples:
// the songs in tests/data/effects (made by make-effects.py there) and the
// corpus songs with digital drums, against their render without effects.
#include "lha/LhaArchive.h"
#include "song/PackedSongLoader.h"
#include "song/SongRegisters.h"
#include "song/YmReader.h"
#include "support/RecordingDisplay.h"
#include "support/RenderAll.h"
#include "support/SongBuilder.h"
#include "synth/ChipRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace velmora {
namespace {

using test::RenderAll;

constexpr int Rate = 44100;
constexpr int FrameSamples = Rate / 50;

std::unique_ptr<SongRegisters> LoadFixture(const std::string& name) {
    auto song = std::make_unique<SongRegisters>();
    test::RecordingDisplay display;
    LoadSongFile(std::filesystem::path(VELMORA_TEST_DATA_DIR) / "effects" / name, *song, display);
    EXPECT_TRUE(display.enabled) << name;
    return song;
}

// The chip's levels as they are: without the DC filter a silent voice is
// exactly 0, so an effect's start and end show to the sample.
std::vector<float> RenderRaw(const SongRegisters& song, int channels = 1, std::uint8_t voiceMask = 0x1F) {
    ChipRenderer renderer(song, Rate, channels);
    renderer.SetDcRemoval(false);
    renderer.SetVoiceMask(voiceMask);
    renderer.Seek(0);
    return RenderAll(renderer);
}

std::vector<float> Slice(const std::vector<float>& s, double fromSeconds, double toSeconds) {
    const auto from = std::min(s.size(), static_cast<std::size_t>(fromSeconds * Rate));
    const auto to = std::min(s.size(), static_cast<std::size_t>(toSeconds * Rate));
    return {s.begin() + static_cast<std::ptrdiff_t>(from), s.begin() + static_cast<std::ptrdiff_t>(std::max(from, to))};
}

// The swing about the mean: the loudness of what is heard once DC is gone.
double Swing(const std::vector<float>& s) {
    if (s.empty()) return 0;
    const double mean = std::accumulate(s.begin(), s.end(), 0.0) / s.size();
    double sum = 0;
    for (const float x : s) sum += (x - mean) * (x - mean);
    return std::sqrt(sum / s.size());
}

// Frequency from the rising crossings of the mean, each counted once the
// signal has been well below it: a staircase may ripple about its mean.
double Frequency(const std::vector<float>& s) {
    const double mean = std::accumulate(s.begin(), s.end(), 0.0) / s.size();
    const double low = mean - 0.3 * Swing(s);
    std::vector<double> crossings;
    bool armed = false;
    for (std::size_t i = 1; i < s.size(); ++i) {
        armed = armed || s[i] < low;
        if (armed && s[i - 1] < mean && s[i] >= mean) {
            crossings.push_back(i - 1 + (mean - s[i - 1]) / (s[i] - s[i - 1]));
            armed = false;
        }
    }
    if (crossings.size() < 3) return 0;
    return (crossings.size() - 1) * static_cast<double>(Rate) / (crossings.back() - crossings.front());
}

// Where the samples first and last leave 0, in seconds.
std::pair<double, double> SoundingSpan(const std::vector<float>& s, float threshold = 0.01f) {
    const auto loud = [&](float x) { return std::abs(x) > threshold; };
    const auto first = std::find_if(s.begin(), s.end(), loud);
    const auto last = std::find_if(s.rbegin(), s.rend(), loud);
    if (first == s.end()) return {-1, -1};
    return {static_cast<double>(first - s.begin()) / Rate, static_cast<double>(s.rend() - last) / Rate};
}

// The swing of a plain square wave at volume 15, which every effect is measured against.
double FullSquareSwing() {
    auto song = test::EmptyStore(25);
    test::SetTone(*song, 0, 0, 25, 284, 15);
    return Swing(Slice(RenderRaw(*song), 0.1, 0.5));
}

struct DrumCase {
    const char* file;
    double hz;        // the tone the sample holds at its timer's rate
    double end;       // where its last sounding point ends, in seconds
    double swing;     // against a full square wave
};

TEST(ChipEffects, DigitalDrumsPlayTheirSampleAtTheTimerRate) {
    const DrumCase cases[] = {
        {"drum-4bit.ym", 800, 0.2 + 1992.0 / 12800, 1.0},
        {"drum-8bit.ym", 640, 0.2 + 2048.0 / 20480, 1 / std::sqrt(2.0)},
        {"drum-signed.ym", 640, 0.2 + 2048.0 / 20480, 1 / std::sqrt(2.0)},
    };
    const double square = FullSquareSwing();
    for (const DrumCase& c : cases) {
        SCOPED_TRACE(c.file);
        const auto song = LoadFixture(c.file);
        const auto samples = RenderRaw(*song);
        // Struck at frame 10, 200 ms in; silent before and after.
        const auto [start, end] = SoundingSpan(samples);
        EXPECT_NEAR(start, 0.2, 0.001);
        EXPECT_NEAR(end, c.end, 0.0015);
        const auto inside = Slice(samples, 0.21, c.end - 0.01);
        EXPECT_NEAR(Frequency(inside), c.hz, c.hz * 0.002);
        EXPECT_NEAR(Swing(inside) / square, c.swing, 0.03);
    }
    // Signed samples are the unsigned ones with the top bit flipped: the same sound.
    const auto unsignedDrum = RenderRaw(*LoadFixture("drum-8bit.ym"));
    const auto signedDrum = RenderRaw(*LoadFixture("drum-signed.ym"));
    ASSERT_EQ(unsignedDrum.size(), signedDrum.size());
    for (std::size_t i = 0; i < unsignedDrum.size(); ++i) ASSERT_NEAR(unsignedDrum[i], signedDrum[i], 1e-6) << i;
}

struct TimerCase {
    const char* file;
    double hz;
    double swing;  // against a full square wave; 0: only that it sounds
};

TEST(ChipEffects, TimerEffectsRunFromTheirFramesAtTheTimerRate) {
    const TimerCase cases[] = {
        {"sid.ym", 600, 1.0},                      // the voice's level and silence in turn
        {"sine-sid.ym", 600, 1 / std::sqrt(2.0)},  // a raised cosine from silence to the level
        {"sync-buzzer.ym", 200, 0},                // a ramp of 1.28 ms, restarted every 5 ms
    };
    const double square = FullSquareSwing();
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.file);
        const auto samples = RenderRaw(*LoadFixture(c.file));
        // Frames 10 to 39 run the effect; the others hold a constant level
        // (once the last fire's half period or ramp is over).
        for (int frame = 1; frame < 60; ++frame) {
            const auto one = Slice(samples, frame * 0.02 + 0.002, (frame + 1) * 0.02);
            if (frame >= 10 && frame < 40)
                EXPECT_GT(Swing(one), 0.2 * square) << "frame " << frame;
            else
                EXPECT_LT(Swing(one), 1e-4) << "frame " << frame;
        }
        const auto inside = Slice(samples, 0.22, 0.78);
        EXPECT_NEAR(Frequency(inside), c.hz, c.hz * 0.002);
        if (c.swing > 0) {
            EXPECT_NEAR(Swing(inside) / square, c.swing, 0.03);
        }
    }
}

TEST(ChipEffects, DrumsSitAndMuteWithTheirVoice) {
    const auto onB = LoadFixture("drum-4bit.ym"), onC = LoadFixture("drum-8bit.ym");
    const auto loudness = [](const std::vector<float>& s) { return Swing(Slice(s, 0.21, 0.3)); };
    const auto b = RenderRaw(*onB, 2), c = RenderRaw(*onC, 2);
    std::vector<float> left, right;
    for (std::size_t i = 0; i < b.size(); i += 2) {
        left.push_back(b[i]);
        right.push_back(b[i + 1]);
    }
    EXPECT_NEAR(loudness(left), loudness(right), loudness(left) * 0.001) << "voice B is in the centre";
    EXPECT_GT(loudness(left), 0.05);
    left.clear();
    right.clear();
    for (std::size_t i = 0; i < c.size(); i += 2) {
        left.push_back(c[i]);
        right.push_back(c[i + 1]);
    }
    EXPECT_LT(loudness(left), 1e-6) << "voice C is on the right";
    EXPECT_GT(loudness(right), 0.05);

    // The preview's solo and mute: the drum goes with its channel's tone voice.
    struct MaskCase {
        std::uint8_t mask;
        bool sounds;
    };
    for (const MaskCase m : {MaskCase{0x1F, true}, MaskCase{0x1D, false}, MaskCase{0x02, true},
                             MaskCase{0x1E, true}, MaskCase{0x07, true}, MaskCase{0x18, false}}) {
        SCOPED_TRACE("mask " + std::to_string(m.mask));
        const double heard = loudness(RenderRaw(*onB, 1, m.mask));
        if (m.sounds)
            EXPECT_GT(heard, 0.05);
        else
            EXPECT_LT(heard, 1e-6);
    }
}

TEST(ChipEffects, SeekingIntoADrumGoesOnWithIt) {
    const auto song = LoadFixture("drum-4bit.ym");
    ChipRenderer renderer(*song, Rate, 1);
    renderer.SetDcRemoval(false);
    // 40 ms into the drum, which lasts to 355.6 ms.
    renderer.Seek(12);
    const auto samples = RenderAll(renderer);
    const auto [start, end] = SoundingSpan(samples);
    EXPECT_LT(start, 0.001);
    EXPECT_NEAR(end, 0.3556 - 0.24, 0.0015);
    EXPECT_NEAR(Frequency(Slice(samples, 0.01, 0.1)), 800, 1.6);
    // Past its end nothing is left of it.
    renderer.Seek(18);
    EXPECT_LT(Swing(RenderAll(renderer)), 1e-6);
}

// What a damaged song may ask (bad-effects.ym, one case every 20 frames from
// frame 10): silence or a bounded rate, never a crash, a read outside a
// sample or an endless loop, at any output rate.
TEST(ChipEffects, BadSettingsGiveSilenceOrABoundedRate) {
    const auto song = LoadFixture("bad-effects.ym");
    for (const int rate : {8000, 44100, 192000}) {
        ChipRenderer renderer(*song, rate, 2);
        for (const float x : RenderAll(renderer)) ASSERT_TRUE(std::isfinite(x) && std::abs(x) <= 1.0f) << rate;
    }
    const auto samples = RenderRaw(*song);
    const auto frames = [&](int from, int to) { return Slice(samples, from * 0.02 + 0.001, to * 0.02); };
    // Voice B holds level 12 throughout: a constant. Nothing else may sound
    // in the cases that come to silence: no drum 5, an empty drum, the
    // fastest SID and the slowest sine SID on silent voices, a SID on a
    // stopped timer, a sync buzzer with no voice on the envelope.
    for (const auto& [from, to] : {std::pair{10, 50}, {110, 190}}) {
        SCOPED_TRACE("frames " + std::to_string(from) + " to " + std::to_string(to));
        EXPECT_LT(Swing(frames(from, to)), 1e-4);
    }
    // A count of 0 counts 256: drum 0 (300 points at full level) on voice C
    // at 2457600 / 4 / 256 Hz lasts 125 ms. The fastest timer is held to
    // the chip's tick rate (250 kHz): 1.2 ms.
    const double constantB = samples[static_cast<std::size_t>(1.1 * Rate)];
    std::vector<float> aboveB;
    for (const float x : samples) aboveB.push_back(x - static_cast<float>(constantB));
    const auto slow = SoundingSpan(Slice(aboveB, 1.39, 1.79), 0.05f);
    EXPECT_NEAR(slow.second - slow.first, 0.125, 0.0015);
    const auto fast = SoundingSpan(Slice(aboveB, 1.79, 2.19), 0.05f);
    EXPECT_NEAR(fast.second - fast.first, 0.0012, 0.0003);
}

// The corpus songs with digital drums, each beside its render with the
// effect bits cleared: the two differ where the registers strike a drum,
// for as long as its sample lasts at its timer's rate, and nowhere else.
TEST(ChipEffectsCorpus, DrumsSoundWhereTheRegistersStrikeThem) {
    const std::filesystem::path dir = VELMORA_CORPUS_DIR;
    if (!std::filesystem::exists(dir / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << dir;
    const char* const songs[] = {"ym5_jess2_drums_attr5.ym", "ym5_crikey_hidden_drums.ym", "ym5_cos_12drums.ym",
                                 "ym5_megaman_drums_attr3.ym", "ym6_turrican2_desert_10drums.ym"};
    constexpr int Predivisors[] = {0, 4, 10, 16, 50, 64, 100, 200};
    TLhaArchive archive;
    for (const char* name : songs) {
        SCOPED_TRACE(name);
        auto song = std::make_unique<SongRegisters>();
        test::RecordingDisplay display;
        LoadChosenSongFile(dir / name, archive, *song, display);
        ASSERT_FALSE(song->DrumSamples.empty());
        const bool ym6 = song->FormatKind == 4;

        // Where the registers say drums sound, read here from the file format
        // alone: the second timer's voice bits (YM6!: with type 01), the
        // drum's number in that voice's volume, predivisor and count.
        // The first 30 s: 40 to 250 drums in each, and quick enough for a sanitizer build.
        song->FrameCount = std::min(song->FrameCount, 1500);
        const std::int32_t frames = song->FrameCount;
        std::vector<char> drumFrame(static_cast<std::size_t>(frames) + 2, 0);
        std::vector<std::int32_t> audibleStrikes;
        for (std::int32_t f = 0; f < frames; ++f) {
            const int code = song->Registers[3][f];
            const int voice = code >> 4 & 3;
            if (voice == 0 || (ym6 && code >> 6 != 1)) continue;
            drumFrame[static_cast<std::size_t>(f)] = 1;
            const std::size_t number = song->Registers[7 + voice][f] & 0x1F;
            const int predivisor = Predivisors[song->Registers[8][f] >> 5];
            const int count = song->Registers[15][f] == 0 ? 256 : song->Registers[15][f];
            if (predivisor == 0 || number >= song->DrumSamples.size()) continue;
            const auto& sample = song->DrumSamples[number];
            const double seconds = sample.size() * predivisor * count / 2457600.0;
            const auto lastFrame = std::min<std::int32_t>(frames, f + static_cast<std::int32_t>(seconds * song->FrameRate) + 1);
            for (std::int32_t g = f; g <= lastFrame; ++g) drumFrame[static_cast<std::size_t>(g)] = 1;
            const bool quiet = std::all_of(sample.begin(), sample.end(), [&](std::uint8_t b) {
                return song->DrumFormat == DrumSampleFormat::FourBit ? (b & 0x0F) == 0 : b == sample[0];
            });
            if (!quiet && seconds > 0.002) audibleStrikes.push_back(f);
        }
        ASSERT_GT(audibleStrikes.size(), 10u);

        auto plain = std::make_unique<SongRegisters>(*song);
        for (std::int32_t f = 0; f < frames; ++f)
            for (const int r : {1, 3}) plain->Registers[r][f] &= 0x0F;
        const auto with = RenderRaw(*song), without = RenderRaw(*plain);
        ASSERT_EQ(with.size(), without.size());
        std::vector<double> difference(static_cast<std::size_t>(frames), 0);
        for (std::size_t i = 0; i < with.size(); ++i) {
            const auto f = std::min<std::size_t>(i / FrameSamples, difference.size() - 1);
            difference[f] = std::max<double>(difference[f], std::abs(with[i] - without[i]));
        }
        int heard = 0;
        for (const std::int32_t f : audibleStrikes) heard += difference[static_cast<std::size_t>(f)] > 0.01;
        EXPECT_GE(heard, static_cast<int>(0.95 * audibleStrikes.size()))
            << heard << " of " << audibleStrikes.size() << " drums heard";
        int stray = 0;
        for (std::int32_t f = 1; f < frames; ++f)
            if (!drumFrame[static_cast<std::size_t>(f)] && !drumFrame[static_cast<std::size_t>(f - 1)] &&
                difference[static_cast<std::size_t>(f)] > 1e-4)
                ++stray;
        EXPECT_EQ(stray, 0) << "frames that differ with no drum sounding";
        RecordProperty(std::string(name) + "_drums", static_cast<int>(audibleStrikes.size()));
        RecordProperty(std::string(name) + "_heard", heard);
    }
}

}  // namespace
}  // namespace velmora
