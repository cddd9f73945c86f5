// How velmora-cli loads a song: the one place that decides which reader runs.
#pragma once

#include <filesystem>

namespace velmora {
struct SongRegisters;
}

namespace velmora::cli {

class CliSongDisplay;

// Loads the song into `store` and reports to `display`; raises the reader's
// errors. Returns true when the song was accepted, false when refused.
bool LoadSongForCli(const std::filesystem::path& file, SongRegisters& store, CliSongDisplay& display);

}  // namespace velmora::cli
