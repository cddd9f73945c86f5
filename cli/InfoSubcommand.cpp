#include "cli/CliSongDisplay.h"
#include "cli/CommandLine.h"
#include "cli/LoadSong.h"
#include "cli/Subcommands.h"
#include "convert/ChipPitch.h"
#include "convert/ConversionSettings.h"
#include "convert/RowFinder.h"
#include "lha/LhaArchive.h"
#include "song/SongRegisters.h"

#include <cmath>
#include <memory>
#include <string>

namespace velmora::cli {
namespace {

struct Line {
    const char* label;
    SongInfoField field;
};
constexpr Line Lines[] = {{"Title: ", SongInfoField::Title},
                          {"Author: ", SongInfoField::Author},
                          {"Comment: ", SongInfoField::Comment},
                          {"Format: ", SongInfoField::Format},
                          {"Length: ", SongInfoField::Length}};

}  // namespace

int RunInfoSubcommand(std::span<const std::string> args, CliStreams io) {
    const std::vector<std::filesystem::path> files = FileArguments(args, "info");

    const auto store = std::make_unique<SongRegisters>();
    TLhaArchive archive;
    int status = ExitOk;
    bool first = true;
    for (const auto& file : files) {
        CliSongDisplay display;
        try {
            if (!LoadSongForCli(file, archive, *store, display)) {
                ReportFileError(io.err, file, display.Refusal().value_or("not a song"));
                status = ExitFailed;
                continue;
            }
        } catch (const std::exception& e) {
            ReportFileError(io.err, file, e.what());
            status = ExitFailed;
            continue;
        }
        if (!first) io.out << "\n";
        first = false;
        for (const auto& line : Lines) io.out << line.label << TerminalText(display.Text(line.field)) << "\n";
        io.out << "Clock: " << store->ClockHz << " Hz\n"
               << "Frame rate: " << store->FrameRate << " Hz\n"
               << "Loop frame: " << (store->LoopFrame < 0 ? std::string("none") : std::to_string(store->LoopFrame))
               << "\n";
        const RhythmOnsets onsets = FindRhythmOnsets(*store, ConversionSettings{});
        const Row row = FindRow(onsets, FrameRateHz(*store));
        io.out << "Row: " << row.LengthText() << " frames at phase " << row.PhaseText() << " ("
               << (row.Found ? std::to_string(std::lround(100 * row.ShareOfStruck)) + " % of struck notes"
                             : "the fallback: fewer than " + std::to_string(FewestStruckForRow) + " struck notes")
               << ")\n";
    }
    return status;
}

}  // namespace velmora::cli
