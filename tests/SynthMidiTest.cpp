// MIDI file timing and the FluidSynth renderer, measured from the samples.
#include "convert/ConversionOptions.h"
#include "convert/ConversionSettings.h"
#include "convert/NoteModelBuilder.h"
#include "engine/ConvertCommand.h"
#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "song/SongInfoDisplay.h"
#include "song/SongRegisters.h"
#include "song/YmReader.h"
#include "support/RenderAll.h"
#include "support/SongBuilder.h"
#include "synth/ChipRenderer.h"
#include "synth/MidiRenderer.h"
#include "synth/MidiTiming.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <tuple>
#include <vector>

namespace velmora {
namespace {

// MThd, format 1, two tracks, 96 ticks per quarter note.
std::vector<std::uint8_t> Header(std::uint16_t tracks, std::uint16_t division = 96) {
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, static_cast<std::uint8_t>(tracks),
            static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)};
}

void AddTrack(std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& events) {
    const auto n = static_cast<std::uint32_t>(events.size());
    file.insert(file.end(), {'M', 'T', 'r', 'k', static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                             static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    file.insert(file.end(), events.begin(), events.end());
}

TEST(MidiTiming, TempoMapAndEndAcrossTracks) {
    auto file = Header(2);
    // 96 ticks at 500000 us, then 1,000,000 us per quarter from tick 96.
    AddTrack(file, {0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x2F, 0x00});
    // Running status, a sysex and a two-byte delta; the last event at tick 96 + 192.
    AddTrack(file, {0x00, 0x90, 60, 100, 0x60, 62, 100, 0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 0xC0, 5,
                    0x81, 0x40, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    const MidiTiming timing = ReadMidiTiming(file);
    EXPECT_EQ(timing.EndTick, 96u + 192u);
    EXPECT_DOUBLE_EQ(timing.SecondsAt(48), 0.25);
    EXPECT_DOUBLE_EQ(timing.SecondsAt(96), 0.5);
    EXPECT_DOUBLE_EQ(timing.Length(), 0.5 + 2.0);
}

TEST(MidiTiming, TickAtInvertsSecondsAtAcrossTempoChanges) {
    MidiTiming timing;
    timing.TicksPerQuarter = 96;
    timing.Tempos = {{96, 1000000}, {288, 250000}};
    for (const std::uint64_t tick : {0u, 1u, 95u, 96u, 200u, 288u, 1000u})
        EXPECT_NEAR(timing.TickAt(timing.SecondsAt(tick)), double(tick), 1e-9) << tick;
    EXPECT_NEAR(timing.TickAt(0.25), 48.0, 1e-9);
}

TEST(MidiTiming, SequenceMergesTheTracksChannelMessagesByTick) {
    auto file = Header(2);
    AddTrack(file, {0x00, 0xC1, 7, 0x30, 0x91, 64, 90, 0x30, 0x81, 64, 0, 0x00, 0xFF, 0x2F, 0x00});
    AddTrack(file, {0x10, 0x90, 60, 100, 0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x20, 0xE0, 0x00, 0x50, 0x10, 0x90, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    const MidiSequence sequence = ReadMidiSequence(file);
    const std::vector<std::tuple<std::uint64_t, int, int, int>> expected = {
        {0, 0xC1, 7, 0}, {16, 0x90, 60, 100}, {48, 0x91, 64, 90}, {48, 0xE0, 0x00, 0x50}, {64, 0x90, 60, 0}, {96, 0x81, 64, 0}};
    ASSERT_EQ(sequence.Events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const MidiEvent& e = sequence.Events[i];
        EXPECT_EQ(std::make_tuple(e.Tick, int(e.Status), int(e.Data1), int(e.Data2)), expected[i]) << "event " << i;
    }
    EXPECT_EQ(sequence.Timing.EndTick, 96u);
}

TEST(MidiTiming, RefusesWhatIsNotAMetricalMidiFile) {
    const std::vector<std::vector<std::uint8_t>> bad = {
        {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96},
        Header(1, 0xE728),  // SMPTE time
        [] { auto f = Header(1); AddTrack(f, {0x00, 0x90, 60}); return f; }(),          // cut inside an event
        [] { auto f = Header(1); AddTrack(f, {0x00, 60, 100}); return f; }(),            // data without status
        [] { auto f = Header(1); f.insert(f.end(), {'M', 'T', 'r', 'k', 0, 0, 1, 0}); return f; }(),  // track too long
    };
    for (std::size_t i = 0; i < bad.size(); ++i) EXPECT_THROW(ReadMidiTiming(bad[i]), MidiTimingError) << "case " << i;
}

TEST(SoundFontSearch, TakesTheFirstReadableFile) {
    test::TempDir dir;
    const std::vector<std::uint8_t> bytes = {'R', 'I', 'F', 'F'};
    const auto second = dir.Write("b.sf2", bytes), third = dir.Write("c.sf2", bytes);
    const std::vector<std::filesystem::path> places = {dir.Path() / "missing.sf2", dir.Path(), second, third};
    EXPECT_EQ(FindSoundFont(places), second);
    EXPECT_EQ(FindSoundFont(std::span(places).first(2)), std::nullopt);
}

class NoDisplay final : public SongInfoDisplay {
    void SetSongInfoText(SongInfoField, std::string_view) override {}
    void EnableSettingsControls() override {}
    void ShowUnsupportedType(std::string_view) override {}
};

class MidiRender : public testing::Test {
protected:
    void SetUp() override {
        const auto places = DefaultSoundFontPlaces();
        soundFont_ = FindSoundFont(places);
        if (!soundFont_) GTEST_SKIP() << "no General MIDI SoundFont installed (fluid-soundfont-gm)";
        NoDisplay display;
        LoadSongFile(VELMORA_EXAMPLE_SONG, *song_, display);
        MidiWriter writer;
        MemorySink sink;
        ConvertSong(*song_, ConversionSettings{}, writer, sink);
        midi_ = sink.Bytes();
    }

    std::unique_ptr<SongRegisters> song_ = std::make_unique<SongRegisters>();
    std::optional<std::filesystem::path> soundFont_;
    std::vector<std::uint8_t> midi_;
};

double Rms(std::span<const float> s) {
    double sum = 0;
    for (float x : s) sum += x * x;
    return s.empty() ? 0 : std::sqrt(sum / s.size());
}

TEST_F(MidiRender, ExampleSongSoundsForTheMidiFilesLength) {
    MidiRenderer renderer(midi_, *soundFont_, 44100, 2, BuildNoteModel(*song_, ConversionSettings{}).Time.SecondsPerFrame());
    EXPECT_EQ(renderer.Length(), std::llround(ReadMidiTiming(midi_).Length() * 44100));
    std::vector<float> block(2 * 4096);
    std::int64_t frames = 0;
    double loudest = 0;
    while (const std::size_t got = renderer.Render(block)) {
        frames += static_cast<std::int64_t>(got);
        loudest = std::max(loudest, Rms(std::span(block).first(2 * got)));
    }
    EXPECT_EQ(frames, renderer.Length());
    EXPECT_GT(loudest, 0.01);
}

TEST_F(MidiRender, SeekGoesToTheFramesTimeThroughTheTempoMapAndPlaysOn) {
    // Classic: 18.75 ms a frame at one tempo; rows: the song's own time
    // through a map of tempo changes.
    ConversionSettings rows;
    rows.Timing = TimingMode::Rows;
    for (const ConversionSettings& settings : {ConversionSettings{}, rows}) {
        SCOPED_TRACE(settings.Timing == TimingMode::Rows ? "rows" : "classic");
        MidiWriter writer;
        MemorySink sink;
        ConvertSong(*song_, settings, writer, sink);
        const Timing time = BuildNoteModel(*song_, settings).Time;
        MidiRenderer renderer(sink.Bytes(), *soundFont_, 48000, 1, time.SecondsPerFrame());
        const MidiTiming timing = ReadMidiTiming(sink.Bytes());
        const std::int32_t frame = song_->FrameCount / 2;
        renderer.Seek(frame);
        // Where the file plays the frame's tick, to a tick.
        const std::uint32_t tick = time.TickOf(frame);
        const double tickSamples = (timing.SecondsAt(tick + 1) - timing.SecondsAt(tick)) * 48000;
        EXPECT_NEAR(static_cast<double>(renderer.Position()), timing.SecondsAt(tick) * 48000, tickSamples + 1);
        std::vector<float> block(48000);
        const std::size_t got = renderer.Render(block);
        EXPECT_GT(Rms(std::span(block).first(got)), 0.005);
        // Back to the start after the end: a fresh player.
        while (renderer.Render(block) != 0) {}
        renderer.Seek(0);
        EXPECT_EQ(renderer.Position(), 0);
        EXPECT_EQ(renderer.Render(block), block.size());
    }
}

// One note held from 0.0 s to 2.0 s at 120 bpm (96 ticks a quarter, 6 a
// frame: a frame is 1/32 s), then a second one from 2.5 s to 3.0 s (frames 80
// to 96); a flute,
// nearly a plain tone.
// A song frame of 6 ticks in those files (96 ticks a quarter note at the
// default 120 beats a minute), in seconds.
constexpr double SixTicks = 6 * 0.5 / 96;

std::vector<std::uint8_t> HeldNoteFile(std::uint8_t key) {
    auto file = Header(1);
    AddTrack(file, {0x00, 0xC0, 73, 0x00, 0x90, key, 100, 0x83, 0x00, 0x80, key, 0, 0x60, 0x90, key, 100,
                    0x60, 0x80, key, 0, 0x00, 0xFF, 0x2F, 0x00});
    return file;
}

// The power of one frequency in a block (Goertzel).
double PowerAt(std::span<const float> mono, double hz, int rate) {
    const double k = 2 * std::cos(2 * M_PI * hz / rate);
    double s1 = 0, s2 = 0;
    for (const float x : mono) {
        const double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

TEST_F(MidiRender, SeekStrikesTheNotesHeldAcrossTheFrameAgain) {
    MidiRenderer renderer(HeldNoteFile(69), *soundFont_, 44100, 1, SixTicks);
    std::vector<float> block(4410);
    struct Case {
        std::int32_t frame;
        bool sounds;  // within the first 100 ms
    } cases[] = {{32, true}, {63, true}, {64, false}, {72, false}, {80, true}, {90, true}, {0, true}};
    for (const Case& c : cases) {
        renderer.Seek(c.frame);
        EXPECT_NEAR(renderer.FrameAt(renderer.Position()), c.frame, 1e-3);
        ASSERT_EQ(renderer.Render(block), block.size());
        const double rms = Rms(std::span(block).subspan(441));
        EXPECT_EQ(rms > 0.01, c.sounds) << "frame " << c.frame << ": rms " << rms;
    }
}

TEST_F(MidiRender, AnotherFileKeepsTheSoundFontAndPlaysAtOnce) {
    MidiRenderer renderer(*soundFont_, 44100, 1);
    std::vector<float> block(8820);
    EXPECT_EQ(renderer.Length(), 0);
    EXPECT_EQ(renderer.Render(block), 0u);
    // Each file's note is the loudest of the three pitches.
    const std::array<std::pair<std::uint8_t, double>, 3> notes = {{{57, 220.0}, {69, 440.0}, {81, 880.0}}};
    for (const auto& [key, hz] : notes) {
        renderer.SetMidi(HeldNoteFile(key), SixTicks);
        renderer.Seek(16);
        ASSERT_EQ(renderer.Render(block), block.size());
        const auto heard = std::span(block).subspan(2205);
        for (const auto& [other, otherHz] : notes) {
            if (other != key) {
                EXPECT_GT(PowerAt(heard, hz, 44100), 4 * PowerAt(heard, otherHz, 44100)) << int(key);
            }
        }
    }
    // A file it cannot read leaves the last one playing.
    EXPECT_THROW(renderer.SetMidi(std::vector<std::uint8_t>{'M', 'T', 'h', 'd'}, SixTicks), MidiRenderError);
    renderer.Seek(16);
    EXPECT_GT(Rms(std::span(block).first(renderer.Render(block))), 0.01);
}

TEST_F(MidiRender, ReadsASoundFontUnderAnyName) {
    test::TempDir dir;
    const auto linked = dir.Path() / std::filesystem::path(u8"Sönd ✓ 曲.sf2");
    std::filesystem::create_symlink(*soundFont_, linked);
    MidiRenderer renderer(HeldNoteFile(69), linked, 22050, 2, SixTicks);
    std::vector<float> block(4410);
    EXPECT_GT(Rms(std::span(block).first(2 * renderer.Render(block))), 0.01);
}

TEST_F(MidiRender, AStoppedLoadEndsWithAnError) {
    std::stop_source stop;
    stop.request_stop();
    try {
        MidiRenderer renderer(*soundFont_, 44100, 2, stop.get_token());
        FAIL() << "a stopped load made a renderer";
    } catch (const MidiRenderError& e) {
        EXPECT_NE(std::string(e.what()).find("stopped"), std::string::npos) << e.what();
    }
}

// The level in dB of the middle half of each of `count` spans of
// `frames` song frames, the first starting at frame `first`.
std::vector<double> StepLevels(const std::vector<float>& samples, double frameSeconds, int first, int frames,
                               int count, int rate = 44100) {
    std::vector<double> levels;
    for (int step = 0; step < count; ++step) {
        const double from = (first + step * frames + frames * 0.25) * frameSeconds;
        const auto at = static_cast<std::size_t>(from * rate);
        const auto length = static_cast<std::size_t>(frames * 0.5 * frameSeconds * rate);
        levels.push_back(20 * std::log10(Rms(std::span(samples).subspan(at, length))));
    }
    return levels;
}

// The SoundFont found as MidiRender finds it.
class DynamicsSound : public MidiRender {
protected:
    // The song's faithful conversion through FluidSynth, and the song through
    // the chip, each as the level of its steps.
    std::vector<float> Midi(const SongRegisters& song) const {
        MemorySink sink;
        MidiWriter writer;
        ConvertSong(song, FaithfulSettings(), writer, sink);
        MidiRenderer renderer(sink.Bytes(), *soundFont_, 44100, 1,
                              BuildNoteModel(song, FaithfulSettings()).Time.TicksPerFrame);
        return test::RenderAll(renderer);
    }
    static std::vector<float> Chip(const SongRegisters& song) {
        ChipRenderer renderer(song, 44100, 1);
        return test::RenderAll(renderer);
    }
};

// Voice A at 440 Hz from volume 15 down to 5, a step every 20 frames (one
// note), beside the same note held at 15: through FluidSynth each step is the
// chip's 3 dB quieter, as the chip itself measures.
TEST_F(DynamicsSound, AVolumeStepIsAsMuchQuieterThroughFluidSynthAsOnTheChip) {
    constexpr int Steps = 11, Frames = 20;
    auto fade = test::EmptyStore(Steps * Frames + 10);
    auto held = test::EmptyStore(Steps * Frames + 10);
    for (int step = 0; step < Steps; ++step) {
        test::SetTone(*fade, 0, step * Frames, (step + 1) * Frames, 284, static_cast<std::uint8_t>(15 - step));
        test::SetTone(*held, 0, step * Frames, (step + 1) * Frames, 284, 15);
    }
    const double frameSeconds = 1.0 / 50;
    const auto midiFade = StepLevels(Midi(*fade), frameSeconds, 0, Frames, Steps);
    const auto midiHeld = StepLevels(Midi(*held), frameSeconds, 0, Frames, Steps);
    const auto chip = StepLevels(Chip(*fade), frameSeconds, 0, Frames, Steps);
    for (int step = 1; step < Steps; ++step) {
        // The instrument's own decay is the held note's; what is left is the expression.
        const double midiDrop = (midiFade[step] - midiHeld[step]) - (midiFade[step - 1] - midiHeld[step - 1]);
        const double chipDrop = chip[step] - chip[step - 1];
        EXPECT_NEAR(chipDrop, -3.0, 0.2) << "step " << step;
        EXPECT_NEAR(midiDrop, chipDrop, 0.5) << "step " << step;
    }
    EXPECT_NEAR((midiFade[Steps - 1] - midiHeld[Steps - 1]) - (midiFade[0] - midiHeld[0]),
                chip[Steps - 1] - chip[0], 1.5);
}

// A tone voice held for two seconds: through FluidSynth in mono its level
// holds as on the chip. (FluidR3's square lead is a stereo pair whose two
// samples drift apart in pitch; their mean beat to silence three times a
// second, 28 dB below the note.)
TEST_F(DynamicsSound, AHeldNoteHoldsItsLevelInMono) {
    auto held = test::EmptyStore(120);
    test::SetTone(*held, 0, 0, 120, 239, 15);
    const std::vector<float> sound = Midi(*held);
    constexpr std::size_t Window = 441;  // 10 ms
    double quietest = 0, loudest = -200;
    for (std::size_t at = 22050; at + Window <= 2 * 44100 && at + Window <= sound.size(); at += Window) {
        const double level = 20 * std::log10(std::max(Rms(std::span(sound).subspan(at, Window)), 1e-10));
        quietest = std::min(quietest, level);
        loudest = std::max(loudest, level);
    }
    EXPECT_GT(loudest, -40.0);
    EXPECT_LT(loudest - quietest, 3.0);
}

// The slope of a straight line fitted to `levels`, per element.
double Slope(const std::vector<double>& levels) {
    const double n = double(levels.size()), meanX = (n - 1) / 2;
    double meanY = 0;
    for (double y : levels) meanY += y / n;
    double sxy = 0, sxx = 0;
    for (std::size_t x = 0; x < levels.size(); ++x) {
        sxy += (double(x) - meanX) * (levels[x] - meanY);
        sxx += (double(x) - meanX) * (double(x) - meanX);
    }
    return sxy / sxx;
}

// A one-shot envelope decaying one level (1.5 dB) a frame on voice A: through
// FluidSynth the note fades as fast. (Frame by frame the synthesizer's chorus
// blurs a fade this quick by a few decibels, so the slope is compared.)
TEST_F(DynamicsSound, AOneShotEnvelopeDecaysThroughFluidSynthAsOnTheChip) {
    // 256 × 5000 / 2 MHz = 0.64 s: 32 frames.
    constexpr int Frames = 40;
    auto decay = test::EmptyStore(Frames);
    auto held = test::EmptyStore(Frames);
    test::SetTone(*decay, 0, 0, Frames, 284, 0x10);
    test::SetTone(*held, 0, 0, 32, 284, 15);
    for (int i = 0; i < Frames; ++i) {
        decay->Registers[11][i] = 5000 & 0xFF;
        decay->Registers[12][i] = 5000 >> 8;
    }
    decay->Registers[13][0] = 0;
    const double frameSeconds = 1.0 / 50;
    // Frame by frame from frame 2 to frame 27.
    const auto midiDecay = StepLevels(Midi(*decay), frameSeconds, 2, 1, 26);
    const auto midiHeld = StepLevels(Midi(*held), frameSeconds, 2, 1, 26);
    std::vector<double> midi;
    for (std::size_t i = 0; i < midiDecay.size(); ++i) midi.push_back(midiDecay[i] - midiHeld[i]);
    const double chipSlope = Slope(StepLevels(Chip(*decay), frameSeconds, 2, 1, 26));
    EXPECT_NEAR(chipSlope, -1.5, 0.1);
    EXPECT_NEAR(Slope(midi), chipSlope, 0.15);
}

TEST(MidiRenderErrors, UnreadableSoundFontIsNamed) {
    test::TempDir dir;
    const std::vector<std::uint8_t> junk(100, 0x42);
    const auto bad = dir.Write("junk.sf2", junk);
    auto midi = Header(1);
    AddTrack(midi, {0x00, 0xFF, 0x2F, 0x00});
    try {
        MidiRenderer renderer(midi, bad, 44100, 2, 0.02);
        FAIL() << "a file of junk was taken as a SoundFont";
    } catch (const MidiRenderError& e) {
        EXPECT_NE(std::string(e.what()).find("junk.sf2"), std::string::npos) << e.what();
    }
}

// FluidSynth's log table is one for the whole program: it is set as the
// program starts, never by a renderer, which may be made on any thread.
TEST(MidiRenderErrors, FluidSynthLogIsQuietFromTheStartAndNoRendererTouchesIt) {
    const fluid_log_function_t counting = [](int, const char*, void* count) { ++*static_cast<int*>(count); };
    int count = 0;
    EXPECT_EQ(fluid_set_log_function(FLUID_ERR, counting, &count), nullptr);
    test::TempDir dir;
    const auto bad = dir.Write("junk.sf2", std::vector<std::uint8_t>(100, 0x42));
    auto midi = Header(1);
    AddTrack(midi, {0x00, 0xFF, 0x2F, 0x00});
    EXPECT_THROW(MidiRenderer(midi, bad, 44100, 2, SixTicks), MidiRenderError);
    EXPECT_EQ(fluid_set_log_function(FLUID_ERR, nullptr, nullptr), counting);
}

}  // namespace
}  // namespace velmora
