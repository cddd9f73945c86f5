#include "lha/Crc16.h"

namespace velmora {
namespace {

// Slice k maps a byte to its CRC effect when k zero bytes follow it.
constexpr std::array<std::array<std::uint16_t, 256>, 8> MakeSlices() {
    std::array<std::array<std::uint16_t, 256>, 8> slices{};
    slices[0] = Crc16Table;
    for (int k = 1; k < 8; ++k)
        for (unsigned i = 0; i < 256; ++i) {
            const std::uint16_t prev = slices[k - 1][i];
            slices[k][i] = static_cast<std::uint16_t>((prev >> 8) ^ Crc16Table[prev & 0xFF]);
        }
    return slices;
}

constexpr auto Slices = MakeSlices();

}  // namespace

std::uint16_t UpdateCrc16(std::uint16_t crc, std::span<const std::uint8_t> data) {
    const std::uint8_t* p = data.data();
    std::size_t n = data.size();
    while (n >= 8) {
        const unsigned x = crc ^ (p[0] | (static_cast<unsigned>(p[1]) << 8));
        crc = static_cast<std::uint16_t>(
            Slices[7][x & 0xFF] ^ Slices[6][x >> 8] ^ Slices[5][p[2]] ^ Slices[4][p[3]] ^
            Slices[3][p[4]] ^ Slices[2][p[5]] ^ Slices[1][p[6]] ^ Slices[0][p[7]]);
        p += 8;
        n -= 8;
    }
    while (n-- > 0) crc = UpdateCrc16(crc, *p++);
    return crc;
}

}  // namespace velmora
