/*
 * Turns a verb and a file name into command text and back. Both directions share VerbTexts,
 * Opening and Closing, so changing one of these changes what is written and what is accepted
 * together. Both refuse a double quote inside the name.
 */
#include "forwarder/PlayerCommand.h"

#include <array>
#include <utility>

namespace velmora::forwarder {
namespace {

constexpr std::array<std::pair<PlayerVerb, std::string_view>, 3> VerbTexts{{
    {PlayerVerb::Play, "play"},
    {PlayerVerb::Enqueue, "enqueue"},
    {PlayerVerb::Load, "load"},
}};

constexpr std::string_view Opening = "(\"";
constexpr std::string_view Closing = "\")]";

}  // namespace

std::string_view VerbText(PlayerVerb verb) {
    for (const auto& [v, text] : VerbTexts) {
        if (v == verb) return text;
    }
    return {};
}

std::optional<std::string> FormatPlayerCommand(PlayerVerb verb, std::string_view fileName) {
    if (fileName.find('"') != std::string_view::npos) return std::nullopt;
    std::string command = "[";
    command += VerbText(verb);
    command += Opening;
    command += fileName;
    command += Closing;
    return command;
}

std::optional<PlayerCommand> ParsePlayerCommand(std::string_view text) {
    if (!text.starts_with('[') || !text.ends_with(Closing)) return std::nullopt;
    text.remove_prefix(1);
    // Both removals stay in bounds: "[" cannot overlap Closing, so text that passed the test has
    // at least four characters.
    text.remove_suffix(Closing.size());
    const auto opening = text.find(Opening);
    if (opening == std::string_view::npos) return std::nullopt;
    // For [load("a.ogg")] the opening is found at 4, with load before it and a.ogg from 6 onwards.
    const auto verbText = text.substr(0, opening);
    const auto fileName = text.substr(opening + Opening.size());
    // Without this test [play("a")][load("b")] would pass as a single play command with an odd
    // name.
    if (fileName.find('"') != std::string_view::npos) return std::nullopt;
    for (const auto& [verb, vt] : VerbTexts) {
        if (vt == verbText) return PlayerCommand{verb, std::string(fileName)};
    }
    return std::nullopt;
}

}  // namespace velmora::forwarder
