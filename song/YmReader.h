// Reads an unpacked YM3!, YM3b, YM5! or YM6! file into the song store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace velmora {

struct SongRegisters;
class SongInfoDisplay;

// Fills `store` and reports title, author, comment, format and length to
// `display`. A refused kind goes to display.ShowUnsupportedType and changes
// nothing; a failed read raises EInOutError and leaves the store as far as
// it was written.
void LoadSongFile(const std::filesystem::path& fileName, SongRegisters& store,
                  SongInfoDisplay& display);

// "m:ss" for the Length field: frames / rate seconds, minutes not limited to 59.
std::string FormatPlayingTime(std::int32_t frameCount, int frameRate);

}  // namespace velmora
