// Sorts zedra's command-line arguments into the verb to send and the files to send it for.
#pragma once

#include "forwarder/PlayerCommand.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::forwarder {

class ForwarderCommandLineInfo {
public:
    // One argument; for a switch, the text behind its "-" or "/".
    void ParseParam(std::string_view param, bool isSwitch, bool isLast);

    PlayerVerb Verb() const noexcept { return verb_; }
    // Exactly as typed, in command-line order.
    const std::vector<std::string>& FileList() const noexcept { return fileList_; }

private:
    PlayerVerb verb_ = PlayerVerb::Play;
    std::vector<std::string> fileList_;
};

// How an argument that begins with "/" is read. On Windows it is a switch. On
// POSIX systems it is usually an absolute file name, so there only the
// switch words themselves ("/l", "/load", ...) are switches.
enum class SlashArguments { AreSwitches, SwitchWordsOnly };

// Reads the arguments behind the program's name (argv[1] onwards).
ForwarderCommandLineInfo ReadCommandLine(std::span<const char* const> arguments,
                                         SlashArguments slashArguments);

}  // namespace velmora::forwarder
