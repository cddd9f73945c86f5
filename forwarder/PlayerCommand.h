// The execute command text that zedra sends and the player reads: [verb("file")].
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::forwarder {

enum class PlayerVerb { Play, Enqueue, Load };

// "play", "enqueue" or "load".
std::string_view VerbText(PlayerVerb verb);

// Null when the file name holds a double quote: the command text has no
// escape for it, so such a name would end the string early and could carry
// a second command to the player.
std::optional<std::string> FormatPlayerCommand(PlayerVerb verb, std::string_view fileName);

struct PlayerCommand {
    PlayerVerb verb;
    std::string fileName;

    bool operator==(const PlayerCommand&) const = default;
};

// The player's side: null for anything but one well-formed command.
std::optional<PlayerCommand> ParsePlayerCommand(std::string_view text);

}  // namespace velmora::forwarder
