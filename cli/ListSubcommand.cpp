// velmora-cli list: one line per archive entry, as the archive component reads it.
#include "cli/CommandLine.h"
#include "cli/Subcommands.h"
#include "lha/LhaArchive.h"

#include <array>
#include <cstdio>

namespace velmora::cli {
namespace {

constexpr std::array<const char*, 4> MethodTexts = {"-lh0-", "-lh1-", "-lh5-", "-rle-"};

std::string MakeHeaderLine() {
    char line[128];
    std::snprintf(line, sizeof line, "%10s %10s  %-6s %-4s  %-3s %-10s %-8s %c %s", "Original", "Packed",
                  "Method", "CRC", "Lvl", "Date", "Time", ' ', "Name");
    return line;
}

const std::string HeaderLine = MakeHeaderLine();

std::string EntryLine(const TLhaListEntry& entry) {
    const TLhaFileInfo& info = entry.Info;
    const auto date = static_cast<std::uint32_t>(info.DateTime) >> 16;
    const auto time = static_cast<std::uint32_t>(info.DateTime) & 0xFFFF;
    char line[128];
    std::snprintf(line, sizeof line, "%10d %10d  %-6s %04x  %-3u %04u-%02u-%02u %02u:%02u:%02u %c ",
                  info.OriginalSize, info.CompressedSize, MethodTexts.at(info.Method), info.CRC,
                  info.HeaderLevel, (date >> 9) + 1980, (date >> 5) & 0x0F, date & 0x1F, time >> 11,
                  (time >> 5) & 0x3F, (time & 0x1F) * 2, info.Encrypted ? '*' : ' ');
    return line + TerminalText(entry.Name);
}

}  // namespace

int RunListSubcommand(std::span<const std::string> args, CliStreams io) {
    const std::vector<std::filesystem::path> archives = FileArguments(args, "list");
    TLhaArchive archive;
    int status = ExitOk;
    for (std::size_t i = 0; i < archives.size(); ++i) {
        if (archives.size() > 1) io.out << (i > 0 ? "\n" : "") << ShownName(archives[i]) << ":\n";
        io.out << HeaderLine << "\n";
        TLhaFileList list;
        try {
            archive.ListArchive(archives[i], list);
        } catch (const std::exception& e) {
            // The entries before a damaged header are still worth seeing.
            for (const auto& entry : list) io.out << EntryLine(entry) << "\n";
            io.out.flush();
            ReportFileError(io.err, archives[i], e.what());
            status = ExitFailed;
            continue;
        }
        for (const auto& entry : list) io.out << EntryLine(entry) << "\n";
    }
    return status;
}

}  // namespace velmora::cli
