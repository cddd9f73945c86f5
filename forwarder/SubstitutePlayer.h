// The substitute player zedraui: holds the player's mutex, serves its service and logs the commands it receives.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora::forwarder {

struct SubstitutePlayerOptions {
    std::filesystem::path logFile = "zedraui.log";
    // How long it takes to become ready for input, so that callers' waits
    // for readiness are exercised.
    std::chrono::milliseconds readyAfter{300};
};

// From the arguments behind the program's name and the value of
// $ZEDRAUI_READY_MS (null when unset); the arguments win. Throws
// std::invalid_argument with a message for the user.
SubstitutePlayerOptions ReadSubstitutePlayerOptions(std::span<const char* const> arguments,
                                                    const char* readyFromEnvironment);

// Appends the command exactly as received and a line end to the log; true
// when it is a command the player accepts and it was logged.
bool LogPlayerCommand(const std::filesystem::path& logFile, std::string_view command);

// Runs until ended (SIGTERM on POSIX systems); returns the exit status.
// Throws EPlayerLinkError when it cannot start serving.
int RunSubstitutePlayer(const SubstitutePlayerOptions& options);

}  // namespace velmora::forwarder
