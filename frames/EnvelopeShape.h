// The hardware envelope's 16 shapes as ramps of 32 steps: the one
// definition that the chip emulator and the frame decoder share.
#pragma once

#include <cstdint>

namespace velmora {

inline constexpr int EnvelopeRampSteps = 32;
inline constexpr int EnvelopeTopLevel = EnvelopeRampSteps - 1;

// Shapes with the attack bit start at level 0 and rise; the others fall from the top.
constexpr bool EnvelopeStartsRising(std::uint8_t shape) { return (shape & 4) != 0; }

// The level at step `step` (0 to 31) of a ramp.
constexpr int EnvelopeRampLevel(bool rising, int step) { return rising ? step : EnvelopeTopLevel - step; }

struct EnvelopeRampEnd {
    bool Rising;   // the direction from now on
    bool Holding;  // the level stays at the last step's
};

// What follows a ramp that ran `rising`: shapes 0-7 hold silent, the
// continuing ones hold (where the hold bit is set) or ramp again, turning
// round where the alternate bit is set.
constexpr EnvelopeRampEnd AfterEnvelopeRamp(std::uint8_t shape, bool rising) {
    const bool continues = (shape & 8) != 0, alternates = (shape & 2) != 0, holds = (shape & 1) != 0;
    if (!continues) return {false, true};
    const bool next = alternates ? !rising : rising;
    return {next, holds};
}

// The level `steps` steps after shape `shape` was written.
constexpr int EnvelopeLevelAfter(std::uint8_t shape, std::uint64_t steps) {
    bool rising = EnvelopeStartsRising(shape);
    const std::uint64_t ramps = steps / EnvelopeRampSteps;
    const int step = static_cast<int>(steps % EnvelopeRampSteps);
    if (ramps == 0) return EnvelopeRampLevel(rising, step);
    const EnvelopeRampEnd end = AfterEnvelopeRamp(shape, rising);
    // A held level is the last step of the ramp before, in the new direction.
    if (end.Holding) return EnvelopeRampLevel(end.Rising, EnvelopeTopLevel);
    if (end.Rising != rising && ramps % 2 == 1) rising = end.Rising;
    return EnvelopeRampLevel(rising, step);
}

}  // namespace velmora
