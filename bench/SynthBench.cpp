// The chip emulator on three minutes of the busy benchmark song, pulled in
// blocks as the WAV writer does, and on corpus songs full of timer effects;
// and FluidSynth on the benchmark song's MIDI conversion. "x_realtime" is
// the song's length over the time taken.
#include "bench/LongSong.h"
#include "convert/ConversionSettings.h"
#include "convert/NoteModelBuilder.h"
#include "engine/ConvertCommand.h"
#include "lha/LhaArchive.h"
#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "song/PackedSongLoader.h"
#include "song/SongInfoDisplay.h"
#include "song/SongRegisters.h"
#include "song/YmReader.h"
#include "synth/ChipRenderer.h"
#ifdef VELMORA_HAVE_MIDI_RENDERER
#include "synth/MidiRenderer.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace velmora::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t ThreeMinutes = 3 * 60 * 50;

class NoDisplay final : public SongInfoDisplay {
    void SetSongInfoText(SongInfoField, std::string_view) override {}
    void EnableSettingsControls() override {}
    void ShowUnsupportedType(std::string_view) override {}
};

// The benchmark song cut to three minutes at 50 frames a second.
std::unique_ptr<SongRegisters> ThreeMinuteSong() {
    const fs::path file = fs::temp_directory_path() / ("velmora-synth-bench-" + std::to_string(::getpid()) + ".ym");
    WriteLongSong(file);
    auto song = std::make_unique<SongRegisters>();
    NoDisplay display;
    LoadSongFile(file, *song, display);
    fs::remove(file);
    song->FrameCount = ThreeMinutes;
    return song;
}

template <class Sample>
void PullAll(PcmSource& source, benchmark::State& state) {
    std::vector<Sample> block(4096 * static_cast<std::size_t>(source.Channels()));
    double seconds = 0;
    for (auto _ : state) {
        source.Seek(0);
        while (source.Render(std::span(block)) != 0) benchmark::ClobberMemory();
        seconds += static_cast<double>(source.Length()) / source.SampleRate();
    }
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void ChipRender(benchmark::State& state) {
    const auto song = ThreeMinuteSong();
    ChipRenderer renderer(*song, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    PullAll<float>(renderer, state);
}
BENCHMARK(ChipRender)->ArgNames({"rate", "channels"})->Args({44100, 1})->Args({44100, 2})->Args({48000, 2})
    ->Unit(benchmark::kMillisecond);

void ChipRenderPcm16(benchmark::State& state) {
    const auto song = ThreeMinuteSong();
    ChipRenderer renderer(*song, 44100, 1);
    PullAll<std::int16_t>(renderer, state);
}
BENCHMARK(ChipRenderPcm16)->Unit(benchmark::kMillisecond);

// Corpus songs whose effects run all through (skipped without the corpus),
// their first three minutes: ym6_ndcredits_200hz.ym has a SID voice and a
// sync buzzer in nearly every frame, ym5_megaman_drums_attr3.ym a digital
// drum every 6 frames at up to 25.6 kHz. Beside each, the same song with its
// effect bits cleared: what the effects cost.
void ChipRenderEffects(benchmark::State& state, const char* name, bool effects) {
    const fs::path file = fs::path(VELMORA_CORPUS_DIR) / name;
    if (!fs::exists(file)) {
        state.SkipWithError(("no corpus song at " + file.string()).c_str());
        return;
    }
    auto song = std::make_unique<SongRegisters>();
    TLhaArchive archive;
    NoDisplay display;
    LoadChosenSongFile(file, archive, *song, display);
    song->FrameCount = std::min<std::int32_t>(song->FrameCount, 3 * 60 * song->FrameRate);
    if (!effects)
        for (std::int32_t f = 0; f < song->FrameCount; ++f)
            for (const int r : {1, 3}) song->Registers[r][f] &= 0x0F;
    ChipRenderer renderer(*song, 44100, 1);
    PullAll<float>(renderer, state);
}
BENCHMARK_CAPTURE(ChipRenderEffects, ndcredits_sid_sync_buzzer, "ym6_ndcredits_200hz.ym", true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ChipRenderEffects, ndcredits_plain, "ym6_ndcredits_200hz.ym", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ChipRenderEffects, megaman_drums, "ym5_megaman_drums_attr3.ym", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ChipRenderEffects, megaman_plain, "ym5_megaman_drums_attr3.ym", false)->Unit(benchmark::kMillisecond);

// Seeking anywhere replays the envelope since its last restart, never the song.
void ChipSeek(benchmark::State& state) {
    const auto song = ThreeMinuteSong();
    ChipRenderer renderer(*song, 44100, 2);
    std::int32_t frame = 0;
    for (auto _ : state) {
        frame = (frame + 4099) % ThreeMinutes;
        renderer.Seek(frame);
    }
}
BENCHMARK(ChipSeek);

#ifdef VELMORA_HAVE_MIDI_RENDERER
void MidiRender(benchmark::State& state) {
    const auto places = DefaultSoundFontPlaces();
    const auto soundFont = FindSoundFont(places);
    if (!soundFont) {
        state.SkipWithError("no General MIDI SoundFont installed");
        return;
    }
    const auto song = ThreeMinuteSong();
    MidiWriter writer;
    MemorySink midi;
    ConvertSong(*song, ConversionSettings{}, writer, midi);
    MidiRenderer renderer(midi.Bytes(), *soundFont, 44100, 2, BuildNoteModel(*song, ConversionSettings{}).Time.SecondsPerFrame());
    PullAll<float>(renderer, state);
}
BENCHMARK(MidiRender)->Unit(benchmark::kMillisecond)->Iterations(1);

// What the preview waits for: loading the SoundFont (once per file chosen),
// giving the synthesizer another conversion (each setting change), and a
// seek that replays the controllers and strikes the held notes again (each
// switch of side), on the three minutes of the busy song.
struct MidiPreview {
    std::optional<fs::path> soundFont = FindSoundFont(DefaultSoundFontPlaces());
    std::vector<std::uint8_t> midi;
    double secondsPerFrame = 0;
    MidiPreview() {
        const auto song = ThreeMinuteSong();
        MidiWriter writer;
        MemorySink sink;
        ConvertSong(*song, ConversionSettings{}, writer, sink);
        midi = sink.Bytes();
        secondsPerFrame = BuildNoteModel(*song, ConversionSettings{}).Time.SecondsPerFrame();
    }
};

void MidiSoundFontLoad(benchmark::State& state) {
    const MidiPreview preview;
    if (!preview.soundFont) return state.SkipWithError("no General MIDI SoundFont installed");
    for (auto _ : state) MidiRenderer renderer(*preview.soundFont, 44100, 2);
}
BENCHMARK(MidiSoundFontLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

void MidiSetMidi(benchmark::State& state) {
    const MidiPreview preview;
    if (!preview.soundFont) return state.SkipWithError("no General MIDI SoundFont installed");
    MidiRenderer renderer(*preview.soundFont, 44100, 2);
    for (auto _ : state) renderer.SetMidi(preview.midi, preview.secondsPerFrame);
}
BENCHMARK(MidiSetMidi)->Unit(benchmark::kMillisecond);

void MidiSeek(benchmark::State& state) {
    const MidiPreview preview;
    if (!preview.soundFont) return state.SkipWithError("no General MIDI SoundFont installed");
    MidiRenderer renderer(preview.midi, *preview.soundFont, 44100, 2, preview.secondsPerFrame);
    std::int32_t frame = 0;
    for (auto _ : state) {
        frame = (frame + 4099) % ThreeMinutes;
        SeekToFrame(renderer, frame + 0.5);
    }
}
BENCHMARK(MidiSeek)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
}  // namespace velmora::bench
