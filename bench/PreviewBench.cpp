// The preview's redraw after a setting change on a 90001-frame song: the
// conversion into the note model, then the piano roll drawn into an image
// of the window's size, at the default zoom and with the whole song in view.
#include "app/PianoRoll.h"
#include "bench/LongSong.h"
#include "convert/ConversionSettings.h"
#include "convert/NoteModelBuilder.h"
#include "song/SongInfoDisplay.h"
#include "song/SongRegisters.h"
#include "song/YmReader.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <unistd.h>

namespace velmora::bench {
namespace {

class NoDisplay final : public SongInfoDisplay {
    void SetSongInfoText(SongInfoField, std::string_view) override {}
    void EnableSettingsControls() override {}
    void ShowUnsupportedType(std::string_view) override {}
};

std::unique_ptr<SongRegisters> LoadedLongSong()
{
    const auto song = std::filesystem::temp_directory_path() /
                      ("velmora-preview-bench-" + std::to_string(::getpid()) + ".ym");
    WriteLongSong(song);
    auto store = std::make_unique<SongRegisters>();
    NoDisplay display;
    LoadSongFile(song, *store, display);
    std::filesystem::remove(song);
    return store;
}

// state.range(0): 0 the default zoom, 1 the whole song in view;
// state.range(1): 0 classic, 1 faithful with bends.
void PreviewRedraw(benchmark::State& state)
{
    const auto store = LoadedLongSong();
    PianoRoll roll;
    roll.resize(700, 300);
    QImage image(roll.size(), QImage::Format_ARGB32_Premultiplied);
    ConversionSettings settings;
    if (state.range(1)) {
        settings.Timing = TimingMode::Song;
        settings.Tuning = TuningMode::Clock;
        settings.Bends = settings.EnvelopeVoices = settings.EndAtSilence = true;
    }
    std::size_t drawn = 0;
    int tempo = 6;
    for (auto _ : state) {
        // A setting changes, so the model is made afresh.
        settings.TicksPerFrame = tempo = tempo == 6 ? 7 : 6;
        roll.SetModel(BuildNoteModel(*store, settings));
        if (state.range(0))
            roll.SetPixelsPerFrame((roll.width() - roll.TimeLeft()) / store->FrameCount);
        QPainter painter(&image);
        roll.render(&painter);
        drawn = roll.DrawnNotes().size();
    }
    state.counters["notes_drawn"] = double(drawn);
}
BENCHMARK(PreviewRedraw)
    ->ArgNames({"whole_song", "faithful"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::bench

int main(int argc, char** argv)
{
    // Drawing needs an application, but no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
