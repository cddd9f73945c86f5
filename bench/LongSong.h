// The song the benchmarks measure: 90001 frames of busy YM6! register data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace velmora::bench {

std::vector<std::uint8_t> LongSongFile();
void WriteLongSong(const std::filesystem::path& file);

}  // namespace velmora::bench
