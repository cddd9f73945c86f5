// The subcommands of velmora-cli and what they print to.
#pragma once

#include "convert/ConversionSettings.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::cli {

struct CliStreams {
    std::ostream& out;
    std::ostream& err;
    bool terminal;  // progress lines only make sense on one
};

// A subcommand: its arguments (without its name) in, the exit status out.
using SubcommandFunction = int (*)(std::span<const std::string> args, CliStreams io);

int RunInfoSubcommand(std::span<const std::string> args, CliStreams io);
int RunConvertSubcommand(std::span<const std::string> args, CliStreams io);
int RunListSubcommand(std::span<const std::string> args, CliStreams io);
int RunExtractSubcommand(std::span<const std::string> args, CliStreams io);

// render as velmora-cli runs it: by the render program, which alone links
// the audio libraries, so that no other subcommand loads them. Where the
// build has no render this raises UsageError saying so.
int RunRenderProgram(std::span<const std::string> args, CliStreams io);

// The lines --help shows for render (or says why this build has none).
std::string_view RenderHelpText();

// Runs a whole command line (without the program name); returns the exit
// status. `render` runs that subcommand (the render program runs it
// in-process).
int RunCli(std::span<const std::string> args, CliStreams io, SubcommandFunction render = RunRenderProgram);

struct ConvertOptions {
    ConversionSettings settings;
    std::optional<std::filesystem::path> output;     // -o: the one file's MIDI file
    std::optional<std::filesystem::path> directory;  // -d: where the MIDI files go
    bool force = false;
    unsigned jobs = 0;  // 0: one per processor
    std::vector<std::filesystem::path> files;
};

// Options a subcommand adds to convert's: takes args[i] (and its value)
// when it is one of them, moving i past what it used; false when it is not.
using ExtraOptionParser = std::function<bool(std::span<const std::string> args, std::size_t& i)>;

// Raises UsageError, naming `subcommand`, for anything out of range or
// malformed.
ConvertOptions ParseConvertOptions(std::span<const std::string> args, std::string_view subcommand = "convert",
                                   const ExtraOptionParser& extra = nullptr);

}  // namespace velmora::cli
