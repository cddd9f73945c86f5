// CRC-16/ARC (reflected polynomial 0xA001, start 0), the checksum of LHA entries.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace velmora {

constexpr std::array<std::uint16_t, 256> MakeCrc16Table() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int round = 0; round < 8; ++round) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        table[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
}

inline constexpr std::array<std::uint16_t, 256> Crc16Table = MakeCrc16Table();

constexpr std::uint16_t UpdateCrc16(std::uint16_t crc, std::uint8_t byte) {
    return static_cast<std::uint16_t>(Crc16Table[(crc ^ byte) & 0xFF] ^ (crc >> 8));
}

// The same CRC over a block, eight bytes per step where it can.
std::uint16_t UpdateCrc16(std::uint16_t crc, std::span<const std::uint8_t> data);

}  // namespace velmora
