// What zedra needs of the system to find, start and command the player; one implementation per system.
#pragma once

#include "forwarder/ForwarderCommandLineInfo.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::forwarder {

// An open conversation with the player's service and topic; ends when destroyed.
class PlayerConversation {
public:
    virtual ~PlayerConversation() = default;
    // Sends one execute command, waiting at most PlayerNames::ExecuteTimeout.
    // Whether the player took it is not reported: nothing depends on it.
    virtual void Execute(std::string_view command) = 0;
};

class PlayerLink {
public:
    virtual ~PlayerLink() = default;
    // The player's mutex exists.
    virtual bool PlayerIsRunning() = 0;
    // The player's folder from its installation's registry value; null when
    // the key or the value cannot be read.
    virtual std::optional<std::string> ReadPlayerHome() = 0;
    // Starts the player's program in its folder and waits until it is ready
    // for input, at most PlayerNames::ReadyTimeout. A player that cannot be
    // started is not waited for.
    virtual void StartPlayer(const std::string& home) = 0;
    // Null when the player's service cannot be reached.
    virtual std::unique_ptr<PlayerConversation> ConnectToPlayer() = 0;
};

// The link of this system. Throws EPlayerLinkError when it cannot be set up.
std::unique_ptr<PlayerLink> OpenSystemPlayerLink();

// How this system's command lines mark switches.
SlashArguments SystemSlashArguments();

}  // namespace velmora::forwarder
