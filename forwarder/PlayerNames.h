// The fixed names and time-outs of the player's installation that zedra relies on.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace velmora::forwarder::PlayerNames {

// Exists while the player runs.
inline constexpr std::string_view Mutex = "ZedraControlIM";
// Under HKEY_LOCAL_MACHINE.
inline constexpr std::string_view RegistryKey = "SOFTWARE\\Holbrack\\ZedraPlayer2\\Server";
// The player's folder, a string of at most MaxHomeLength characters.
inline constexpr std::string_view HomeValue = "DefaultHome";
inline constexpr std::size_t MaxHomeLength = 259;
inline constexpr std::string_view Service = "ZedraUI";
inline constexpr std::string_view Topic = "system";

inline constexpr std::chrono::milliseconds ReadyTimeout{1000};
inline constexpr std::chrono::milliseconds ExecuteTimeout{3000};

}  // namespace velmora::forwarder::PlayerNames
