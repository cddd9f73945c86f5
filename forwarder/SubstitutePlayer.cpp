/*
 * Turns zedraui's environment value and arguments into options, and logs the commands it receives.
 * Settings are laid over the defaults in turn, first the environment and then the arguments, so
 * the latest one stands. A bad setting throws, whereas a bad command or a failed write only yields
 * false.
 */
#include "forwarder/SubstitutePlayer.h"

#include "forwarder/PlayerCommand.h"

#include <charconv>
#include <fstream>
#include <stdexcept>

namespace velmora::forwarder {
namespace {

std::chrono::milliseconds ReadMilliseconds(std::string_view text, std::string_view source) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "300ms" stops short of the end, "-5" parses but is negative, and empty or overflowing text
    // sets the error.
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        throw std::invalid_argument(std::string(source) + ": not a number of milliseconds: " +
                                    std::string(text));
    }
    return std::chrono::milliseconds(value);
}

}  // namespace

SubstitutePlayerOptions ReadSubstitutePlayerOptions(std::span<const char* const> arguments,
                                                    const char* readyFromEnvironment) {
    SubstitutePlayerOptions options;
    // An empty variable counts as unset, but a malformed one throws even when --ready-after would
    // replace it.
    if (readyFromEnvironment != nullptr && readyFromEnvironment[0] != '\0') {
        options.readyAfter = ReadMilliseconds(readyFromEnvironment, "ZEDRAUI_READY_MS");
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument != "--log" && argument != "--ready-after") {
            throw std::invalid_argument("unknown argument: " + std::string(argument));
        }
        if (i + 1 == arguments.size()) {
            throw std::invalid_argument(std::string(argument) + " needs a value");
        }
        // Steps past the value so that the loop does not read it as an option; its own look is not
        // checked.
        const std::string_view value = arguments[++i];
        if (argument == "--log") {
            options.logFile = value;
        } else {
            options.readyAfter = ReadMilliseconds(value, argument);
        }
    }
    return options;
}

bool LogPlayerCommand(const std::filesystem::path& logFile, std::string_view command) {
    std::ofstream log(logFile, std::ios::binary | std::ios::app);
    log << command << '\n';
    // Flushed before the test, so that a write error still hidden by buffering shows up in good().
    log.flush();
    // A malformed command has already been logged by now and still returns false.
    return log.good() && ParsePlayerCommand(command).has_value();
}

}  // namespace velmora::forwarder
