// What the subcommands of velmora-cli share: usage errors, option values,
// and how texts reach the terminal.
#pragma once

#include "convert/ConversionOptions.h"

#include <filesystem>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::cli {

inline constexpr std::string_view ProgramName = "velmora-cli";

// A command line that makes no sense; the program ends with status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Exit statuses; a run stopped by a signal ends with 128 + its number (130
// for an interrupt, 143 for a request to terminate), as a shell reports it.
inline constexpr int ExitOk = 0, ExitFailed = 1, ExitUsage = 2, ExitSignalBase = 128;

// A whole decimal number from min to max, or a UsageError naming the option.
int ParseInteger(std::string_view option, std::string_view text, int min, int max);

// The value of a conversion option, of the type its kind holds, or a
// UsageError naming the option and its range.
OptionValue ParseOptionValue(const ConversionOption& option, std::string_view text);

// The conversion options for --help: one entry each, with range and default,
// wrapped to the terminal's usual 80 columns.
std::string ConversionOptionsHelp();

// The FILE arguments of a subcommand that takes no options ("--" ends
// them); raises UsageError for an option or when there is no FILE.
std::vector<std::filesystem::path> FileArguments(std::span<const std::string> args,
                                                 std::string_view subcommand);

// Takes the value of an option given as "--name VALUE", "--name=VALUE" or,
// for one-letter options, "-xVALUE". `i` is moved past what was used.
// Returns false when args[i] is not this option.
bool TakeOptionValue(std::span<const std::string> args, std::size_t& i, std::string_view name,
                     std::string& value);

// Song texts (Windows ANSI) for the terminal: UTF-8, with control characters
// shown as "?" so that no byte of a song can steer the terminal.
std::string TerminalText(std::string_view ansi);

// A file name for the terminal: control characters are shown as "?".
std::string ShownName(const std::filesystem::path& file);

// "an interrupt" and the like, for the line that says why a run stopped.
std::string StopReason(int signal);

// "velmora-cli: FILE: MESSAGE" on the error stream.
void ReportFileError(std::ostream& err, const std::filesystem::path& file, std::string_view message);

}  // namespace velmora::cli
