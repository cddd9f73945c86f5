#include "bench/LongSong.h"

#include "song/SongRegisters.h"

#include <fstream>
#include <string_view>

namespace velmora::bench {
namespace {

void PutBig(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Register r in frame i of a song that keeps every voice busy: a new pitch
// every 8 frames, volumes that decay and rise again, envelope restarts and
// noise bursts, as real songs do.
std::uint8_t Register(int r, std::uint32_t i) {
    const std::uint32_t step = i / 8;
    const std::uint32_t pitch = 100 + (step * 37 + step / 5 * 11) % 900;
    switch (r) {
    case 0: return static_cast<std::uint8_t>(pitch);
    case 1: return static_cast<std::uint8_t>(pitch >> 8);
    case 2: return static_cast<std::uint8_t>(pitch * 2);
    case 3: return static_cast<std::uint8_t>((pitch * 2) >> 8);
    case 4: return static_cast<std::uint8_t>(pitch / 2 + i % 3);
    case 5: return 0;
    case 6: return static_cast<std::uint8_t>(step % 32);
    case 7: return i % 16 < 3 ? 0x18 : 0x38;
    case 8: return static_cast<std::uint8_t>(15 - i % 8);
    case 9: return static_cast<std::uint8_t>(i % 24 < 12 ? 12 : 0);
    case 10: return i % 64 < 32 ? 0x10 : 9;
    case 11: return static_cast<std::uint8_t>(20 + step % 40);
    case 12: return 0;
    case 13: return i % 32 == 0 ? 8 : 255;
    default: return 0;
    }
}

}  // namespace

std::vector<std::uint8_t> LongSongFile() {
    constexpr std::string_view head = "YM6!LeOnArD!";
    std::vector<std::uint8_t> out(head.begin(), head.end());
    PutBig(out, MaxFrames, 4);
    PutBig(out, 1, 4);        // interleaved
    PutBig(out, 0, 2);        // no digital drums
    PutBig(out, 2000000, 4);  // chip clock
    PutBig(out, 50, 2);
    PutBig(out, 0, 4);
    PutBig(out, 0, 2);
    for (const std::string_view text : {"Benchmark", "Velmora", "90001 frames"}) {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    for (int r = 0; r < RegisterCount; ++r)
        for (std::uint32_t i = 0; i < MaxFrames; ++i) out.push_back(Register(r, i));
    return out;
}

void WriteLongSong(const std::filesystem::path& file) {
    const auto bytes = LongSongFile();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

}  // namespace velmora::bench
