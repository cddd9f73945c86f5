// Load + convert + write of a 90001-frame song (classic and faithful with
// bends), and the MIDI writer alone.
// `velmora-bench --write-song FILE` writes the song for measuring velmora-cli.
#include "bench/LongSong.h"
#include "convert/ConversionOptions.h"
#include "convert/ConversionSettings.h"
#include "engine/ConvertCommand.h"
#include "convert/NoteModelBuilder.h"
#include "convert/RowFinder.h"
#include "midi/FileSink.h"
#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "song/SongInfoDisplay.h"
#include "song/SongRegisters.h"
#include "song/YmReader.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <unistd.h>

namespace velmora::bench {
namespace {

namespace fs = std::filesystem;

class NoDisplay final : public SongInfoDisplay {
    void SetSongInfoText(SongInfoField, std::string_view) override {}
    void EnableSettingsControls() override {}
    void ShowUnsupportedType(std::string_view) override {}
};

fs::path BenchFile(const char* name) {
    return fs::temp_directory_path() / ("velmora-bench-" + std::to_string(::getpid()) + "-" + name);
}

// Argument 0: classic settings; 1: all of --faithful (the row search, clock
// tuning, bends, envelope voices).
void LoadConvertWrite(benchmark::State& state) {
    const fs::path song = BenchFile("song.ym"), midi = BenchFile("song.mid");
    WriteLongSong(song);
    const auto store = std::make_unique<SongRegisters>();
    const ConversionSettings settings = state.range(0) == 0 ? ConversionSettings{} : FaithfulSettings();
    MidiWriter writer;
    NoDisplay display;
    for (auto _ : state) {
        LoadSongFile(song, *store, display);
        ConvertSong(*store, settings, writer, midi);
    }
    state.counters["midi_bytes"] = static_cast<double>(fs::file_size(midi));
    fs::remove(song);
    fs::remove(midi);
}
BENCHMARK(LoadConvertWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The long song loaded into a store, its file gone again.
std::unique_ptr<SongRegisters> LoadedLongSong(const char* name) {
    const fs::path song = BenchFile(name);
    WriteLongSong(song);
    auto store = std::make_unique<SongRegisters>();
    NoDisplay display;
    LoadSongFile(song, *store, display);
    fs::remove(song);
    return store;
}

void ConvertToMemory(benchmark::State& state) {
    const auto store = LoadedLongSong("mem.ym");
    MidiWriter writer;
    for (auto _ : state) {
        MemorySink sink;
        ConvertSong(*store, ConversionSettings{}, writer, sink);
        benchmark::DoNotOptimize(sink.Bytes().data());
    }
}
BENCHMARK(ConvertToMemory)->Unit(benchmark::kMillisecond);

// All of --faithful: the row search, clock tuning, bends, envelope voices.
void FaithfulToMemory(benchmark::State& state) {
    const auto store = LoadedLongSong("faithful.ym");
    MidiWriter writer;
    std::size_t bytes = 0;
    for (auto _ : state) {
        MemorySink sink;
        ConvertSong(*store, FaithfulSettings(), writer, sink);
        bytes = sink.Bytes().size();
        benchmark::DoNotOptimize(sink.Bytes().data());
    }
    state.counters["midi_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(FaithfulToMemory)->Unit(benchmark::kMillisecond);

// The note model alone, before any MIDI byte: what the window and the
// renderer pay.
void FaithfulNoteModel(benchmark::State& state) {
    const auto store = LoadedLongSong("model.ym");
    for (auto _ : state) {
        const NoteModel model = BuildNoteModel(*store, FaithfulSettings());
        benchmark::DoNotOptimize(model.Voices[0].Notes.data());
    }
}
BENCHMARK(FaithfulNoteModel)->Unit(benchmark::kMillisecond);

// The arrangement options on top: every run and drum of a busy song cleared
// from its voice, which must stay linear in the song's length.
void ArrangedNoteModel(benchmark::State& state) {
    const auto store = LoadedLongSong("arranged.ym");
    ConversionSettings settings = FaithfulSettings();
    settings.Chords = true;
    settings.Drums = DrumsMode::Gm;
    for (auto _ : state) {
        const NoteModel model = BuildNoteModel(*store, settings);
        benchmark::DoNotOptimize(model.Voices[0].Notes.data());
    }
}
BENCHMARK(ArrangedNoteModel)->Unit(benchmark::kMillisecond);

// What `info` adds to a load: the row found from the song's rhythm.
void FindSongRow(benchmark::State& state) {
    const auto store = LoadedLongSong("row.ym");
    for (auto _ : state) benchmark::DoNotOptimize(FindRow(*store, ConversionSettings{}).Frames);
}
BENCHMARK(FindSongRow)->Unit(benchmark::kMillisecond);

// --timing rows (the tempo map's search) and all of --score.
void ScoreNoteModel(benchmark::State& state) {
    const auto store = LoadedLongSong("score.ym");
    ConversionSettings settings;
    if (state.range(0) == 0) {
        settings.Timing = TimingMode::Rows;
        settings.Tuning = TuningMode::Clock;
    } else {
        FindConversionOption("--score")->Write(settings, true);
    }
    for (auto _ : state) {
        const NoteModel model = BuildNoteModel(*store, settings);
        benchmark::DoNotOptimize(model.Voices[0].Notes.data());
    }
}
BENCHMARK(ScoreNoteModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Five tracks of 40000 note events each, the size of a busy long song.
MidiFile ManyEvents() {
    MidiFile file;
    for (std::uint8_t channel = 0; channel < 5; ++channel) {
        MidiTrack track{channel, {}, 0};
        std::uint32_t tick = 0;
        for (int n = 0; n < 40000; ++n) {
            tick += 6 * static_cast<std::uint32_t>(1 + n % 3);
            track.Events.push_back({tick, NoteOnEvent{40 + n % 40, n % 2 ? 0 : 100}});
        }
        file.Tracks.push_back(std::move(track));
    }
    return file;
}

void MidiWriterToFile(benchmark::State& state) {
    const fs::path midi = BenchFile("writer.mid");
    const MidiFile file = ManyEvents();
    MidiWriter writer;
    for (auto _ : state) {
        FileSink sink(File::Create(midi));
        writer.WriteFile(file, sink);
    }
    state.SetItemsProcessed(state.iterations() * 200000);
    fs::remove(midi);
}
BENCHMARK(MidiWriterToFile)->Unit(benchmark::kMillisecond);

void MidiWriterToMemory(benchmark::State& state) {
    const MidiFile file = ManyEvents();
    MidiWriter writer;
    for (auto _ : state) {
        MemorySink sink;
        writer.WriteFile(file, sink);
        benchmark::DoNotOptimize(sink.Bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * 200000);
}
BENCHMARK(MidiWriterToMemory)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::bench

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-song") == 0) {
        velmora::bench::WriteLongSong(argv[2]);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
