// Songs packed as an LHA archive whose first entry is the YM file (-lh5-).
#pragma once

#include <filesystem>

namespace velmora {

struct SongRegisters;
class SongInfoDisplay;
class TLhaArchive;

// True when the five bytes at offset 2 read "-lh5-". Raises EInOutError when
// the file cannot be opened or is shorter than 7 bytes.
bool IsPackedSongFile(const std::filesystem::path& fileName);

// Expands the archive's first entry into a private temporary folder, reads
// it with LoadSongFile and removes the folder again on every path.
void LoadPackedSongFile(const std::filesystem::path& fileName, TLhaArchive& archive,
                        SongRegisters& store, SongInfoDisplay& display);

// The test in front of both load routes: packed songs are expanded first,
// everything else goes to LoadSongFile as it is.
void LoadChosenSongFile(const std::filesystem::path& fileName, TLhaArchive& archive,
                        SongRegisters& store, SongInfoDisplay& display);

}  // namespace velmora
