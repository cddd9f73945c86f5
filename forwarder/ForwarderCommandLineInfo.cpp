/*
 * Walks the arguments in order, decides for each whether it is a switch or a file name, and passes
 * it to ParseParam, which sets the verb or extends the file list. SwitchVerb does the word lookup
 * for both steps, so they agree on what a switch word is.
 */
#include "forwarder/ForwarderCommandLineInfo.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace velmora::forwarder {
namespace {

constexpr std::array<std::pair<std::string_view, PlayerVerb>, 8> Switches{{
    {"e", PlayerVerb::Enqueue}, {"enqueue", PlayerVerb::Enqueue},
    {"p", PlayerVerb::Play},    {"play", PlayerVerb::Play},
    {"c", PlayerVerb::Play},    {"continue", PlayerVerb::Play},
    {"l", PlayerVerb::Load},    {"load", PlayerVerb::Load},
}};

// ASCII only: switch words are English, and the user's locale must not change them.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::optional<PlayerVerb> SwitchVerb(std::string_view text) {
    // Only the typed text is folded, so the table's words must stay lower case: "LOAD" matches
    // "load".
    for (const auto& [word, verb] : Switches) {
        if (std::ranges::equal(word, text, {}, {}, LowerAscii)) return verb;
    }
    return std::nullopt;
}

}  // namespace

void ForwarderCommandLineInfo::ParseParam(std::string_view param, bool isSwitch, bool /*isLast*/) {
    if (!isSwitch) {
        fileList_.emplace_back(param);
        return;
    }
    // An unknown switch changes nothing, and a later verb replaces an earlier one for the whole
    // list: "-l a -e b" enqueues both files.
    if (const auto verb = SwitchVerb(param)) verb_ = *verb;
}

ForwarderCommandLineInfo ReadCommandLine(std::span<const char* const> arguments,
                                         SlashArguments slashArguments) {
    ForwarderCommandLineInfo info;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        // With SwitchWordsOnly, "/load" is a switch while "/music/a.ogg" stays a file name.
        const bool isSwitch =
            argument.starts_with('-') ||
            (argument.starts_with('/') &&
             (slashArguments == SlashArguments::AreSwitches || SwitchVerb(argument.substr(1))));
        if (isSwitch) argument.remove_prefix(1);
        info.ParseParam(argument, isSwitch, i + 1 == arguments.size());
    }
    return info;
}

}  // namespace velmora::forwarder
