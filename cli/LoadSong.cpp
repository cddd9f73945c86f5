#include "cli/LoadSong.h"

#include "cli/CliSongDisplay.h"
#include "song/YmReader.h"

namespace velmora::cli {

bool LoadSongForCli(const std::filesystem::path& file, SongRegisters& store, CliSongDisplay& display) {
    LoadSongFile(file, store, display);
    return display.Accepted();
}

}  // namespace velmora::cli
