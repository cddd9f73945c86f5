// The subcommands of velmora-cli and what they print to.
#pragma once

#include "convert/ConversionSettings.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace velmora::cli {

struct CliStreams {
    std::ostream& out;
    std::ostream& err;
    bool terminal;  // progress lines only make sense on one
};

// Runs a whole command line (without the program name); returns the exit status.
int RunCli(std::span<const std::string> args, CliStreams io);

int RunInfoSubcommand(std::span<const std::string> args, CliStreams io);
int RunConvertSubcommand(std::span<const std::string> args, CliStreams io);
int RunListSubcommand(std::span<const std::string> args, CliStreams io);
int RunExtractSubcommand(std::span<const std::string> args, CliStreams io);

struct ConvertOptions {
    ConversionSettings settings;
    std::optional<std::filesystem::path> output;     // -o: the one file's MIDI file
    std::optional<std::filesystem::path> directory;  // -d: where the MIDI files go
    bool force = false;
    unsigned jobs = 0;  // 0: one per processor
    std::vector<std::filesystem::path> files;
};

// Raises UsageError for anything out of range or malformed.
ConvertOptions ParseConvertOptions(std::span<const std::string> args);

}  // namespace velmora::cli
