// MIDI file timing and the FluidSynth renderer, measured from the samples.
#include "convert/ConversionSettings.h"
#include "convert/NoteModelBuilder.h"
#include "engine/ConvertCommand.h"
#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "song/SongInfoDisplay.h"
#include "song/SongRegisters.h"
#include "song/YmReader.h"
#include "support/SongBuilder.h"
#include "synth/MidiRenderer.h"
#include "synth/MidiTiming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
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

}  // namespace
}  // namespace velmora
