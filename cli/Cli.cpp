#include "cli/CommandLine.h"
#include "cli/Subcommands.h"

#include <exception>
#include <string_view>

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "unknown"
#endif

namespace velmora::cli {
namespace {

constexpr std::string_view HelpText = R"(Usage: velmora-cli COMMAND [OPTION]... FILE...
Turns YM chip-music files into six-track Standard MIDI Files.

Commands:
  info FILE...         show title, author, comment, format and length
  convert FILE...      write each song as a MIDI file beside it (FILE.mid)
  render FILE...       write each song's sound as a WAV file beside it
  list ARCHIVE...      list the entries of LHA archives: sizes, method, CRC,
                       header level, date and name; * marks encrypted entries
  extract ARCHIVE [PATTERN]...
                       expand the archive's entries, or those matching the
                       patterns ("*.ym", "songs\a?.ym"; a pattern only
                       matches names in its own folder)

Options of convert:
)";

// After the conversion options, which their table describes.
constexpr std::string_view HelpTextEnd = R"(  -o OUT               write the MIDI file to OUT (one FILE only)
  -d DIR               write the MIDI files into folder DIR
  --force              replace MIDI files that already exist
  -j N                 convert N files at a time (default: one per processor)

Options of extract:
  -d DIR               expand into folder DIR (default: the current folder)
  --force              replace files that already exist
)";

constexpr std::string_view HelpTail = R"(
  --help               show this help and exit
  --version            show the version and exit

Files are written whole or not at all: a failure or an interrupt leaves an
existing file as it was. On Ctrl-C or SIGTERM convert and extract finish the
files in hand, render stops the one in hand at once and removes it; none
begins a new file, and the summary says what was done.

Exit status: 0 when every file succeeded, 1 when any failed or the output could
not be written, 2 on a usage error, 130 after Ctrl-C, 143 after SIGTERM.
)";

}  // namespace

namespace {

int RunCommand(std::span<const std::string> args, CliStreams io, SubcommandFunction render) {
    if (args.empty()) throw UsageError("no command given");
    const std::string_view command = args[0];
    const auto rest = args.subspan(1);
    for (const auto& arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            io.out << HelpText << ConversionOptionsHelp() << HelpTextEnd << RenderHelpText()
                   << HelpTail;
            return ExitOk;
        }
        if (arg == "--version") {
            io.out << ProgramName << " " << VELMORA_VERSION << "\n";
            return ExitOk;
        }
    }
    if (command == "info") return RunInfoSubcommand(rest, io);
    if (command == "convert") return RunConvertSubcommand(rest, io);
    if (command == "list") return RunListSubcommand(rest, io);
    if (command == "extract") return RunExtractSubcommand(rest, io);
    if (command == "render") return render(rest, io);
    throw UsageError("unknown command '" + std::string(command) + "'");
}

// Whether everything written so far reached the stream's destination.
bool Flushed(std::ostream& stream) {
    try {
        return static_cast<bool>(stream.flush());
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

int RunCli(std::span<const std::string> args, CliStreams io, SubcommandFunction render) {
    int status = ExitFailed;
    try {
        status = RunCommand(args, io, render);
    } catch (const UsageError& e) {
        io.err << ProgramName << ": " << e.what() << "\n"
               << "Try '" << ProgramName << " --help' for more information.\n";
        status = ExitUsage;
    } catch (const std::exception& e) {
        // Whatever no subcommand expected (memory, the system) ends the run
        // with a message, never with an abort.
        io.err << ProgramName << ": " << e.what() << "\n";
        status = ExitFailed;
    }
    // Output that never arrived (a full disk, a closed pipe) is a failure,
    // even when everything else went well.
    if (!Flushed(io.out)) {
        io.err << ProgramName << ": the output could not be written\n";
        if (status == ExitOk) status = ExitFailed;
    }
    if (!Flushed(io.err) && status == ExitOk) status = ExitFailed;
    return status;
}

}  // namespace velmora::cli
