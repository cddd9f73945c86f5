#include "cli/LoadSong.h"

#include "cli/CliSongDisplay.h"
#include "song/PackedSongLoader.h"

namespace velmora::cli {

bool LoadSongForCli(const std::filesystem::path& file, TLhaArchive& archive, SongRegisters& store,
                    CliSongDisplay& display) {
    LoadChosenSongFile(file, archive, store, display);
    return display.Accepted();
}

}  // namespace velmora::cli
