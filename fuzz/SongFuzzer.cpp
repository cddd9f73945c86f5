// Reads arbitrary bytes as a song, converts whatever loads and plays a
// little of it through the chip, drums and timer effects included.
#include "convert/ConversionSettings.h"
#include "engine/ConvertCommand.h"
#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "platform/IoError.h"
#include "song/SongError.h"
#include "song/SongInfoDisplay.h"
#include "song/SongRegisters.h"
#include "song/YmReader.h"
#include "synth/ChipRenderer.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class QuietDisplay final : public velmora::SongInfoDisplay {
public:
    void SetSongInfoText(velmora::SongInfoField, std::string_view) override {}
    void EnableSettingsControls() override { accepted = true; }
    void ShowUnsupportedType(std::string_view) override {}
    bool accepted = false;
};

// The reader works on files, so every input goes through one of this process.
const std::filesystem::path& InputFile() {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("velmora-fuzz-" + std::to_string(::getpid()) + ".ym");
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One store and one writer for the whole run, as in the program.
    static const auto store = std::make_unique<velmora::SongRegisters>();
    static velmora::MidiWriter writer;
    {
        std::ofstream out(InputFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    QuietDisplay display;
    try {
        velmora::LoadSongFile(InputFile(), *store, display);
    } catch (const velmora::EInOutError&) {
        return 0;
    } catch (const velmora::ESongError&) {
        return 0;
    }
    if (!display.accepted) return 0;
    velmora::ConversionSettings settings;
    // Let the input pick the settings too, within their ranges.
    if (size > 40) {
        settings.CenterFrequency = 340.0 + 0.5 * (data[size - 1] % 201 + 100 * (data[size - 2] & 1));
        settings.TicksPerFrame = 2 + data[size - 3] % 19;
        settings.Sensitivity = 2 + data[size - 4] % 5;
        const std::uint8_t parts = data[size - 5];
        settings.Timing = parts & 1 ? velmora::TimingMode::Song : velmora::TimingMode::Classic;
        settings.Tuning = parts & 2 ? velmora::TuningMode::Clock : velmora::TuningMode::Center;
        settings.Bends = (parts & 4) != 0;
        settings.EnvelopeVoices = (parts & 8) != 0;
        settings.EndAtSilence = (parts & 16) != 0;
        settings.LoopMarkers = (parts & 32) != 0;
        settings.BendRange = 1 + data[size - 6] % 24;
        settings.Chords = (parts & 64) != 0;
        settings.Drums = parts & 128 ? velmora::DrumsMode::Gm : velmora::DrumsMode::Classic;
        settings.Voices = static_cast<std::uint8_t>(1 + data[size - 7] % velmora::AllVoices);
        // The row's timing and the notation steps.
        const std::uint8_t score = data[size - 10];
        if (settings.Timing == velmora::TimingMode::Song && (score & 1) != 0) settings.Timing = velmora::TimingMode::Rows;
        settings.Quantize = settings.Timing != velmora::TimingMode::Classic && (score & 2) != 0;
        settings.MergeBlips = (score & 4) != 0;
        settings.BendThreshold = score >> 3 & 0x1F;
    }
    velmora::MemorySink sink;
    velmora::ConvertSong(*store, settings, writer, sink);

    // 32 ms at the lowest rate from the start and from a frame the input
    // picks: across a frame's start, where the effects begin.
    if (store->FrameCount > 0) {
        velmora::ChipRenderer renderer(*store, 8000, 2);
        std::vector<float> block(2 * 256);
        renderer.Render(block);
        renderer.SetVoiceMask(static_cast<std::uint8_t>(size > 8 ? data[size - 8] & 0x1F : 0x1F));
        renderer.Seek(static_cast<std::int32_t>((size > 9 ? data[size - 9] : 0) % store->FrameCount));
        renderer.Render(block);
    }
    return 0;
}
