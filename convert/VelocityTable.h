// The MIDI velocity each of the chip's 16 volume steps gives.
#pragma once

#include <array>
#include <cstdint>

namespace velmora {

inline constexpr std::array<std::uint8_t, 16> VelocityTable = {0,  1,  3,  6,  11, 15,  21,  28,
                                                               36, 44, 53, 63, 75, 86, 100, 127};

}  // namespace velmora
