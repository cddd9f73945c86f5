// The YM2149 sound chip as plain state, advanced at its own rate (clock / 8).
#pragma once

#include <array>
#include <cstdint>

namespace velmora {

// Everything the chip remembers. One tick is 8 periods of its clock: the
// tone and envelope counters count ticks, the noise counter every other one.
struct YmChip {
    std::array<std::uint8_t, 16> Registers{};
    std::array<std::uint16_t, 3> ToneCounter{};
    std::array<std::uint8_t, 3> ToneHigh{};
    std::uint16_t NoiseCounter = 0;
    std::uint32_t NoiseShift = 1;  // 17-bit shift register; never all zeros
    std::uint8_t NoiseHigh = 0;
    std::uint32_t EnvelopeCounter = 0;
    std::uint8_t EnvelopeStep = 0;  // 0..31 within the current ramp
    bool EnvelopeRising = false;
    bool EnvelopeHolding = false;
};

// Stores a register value as a write on the bus does; register 13 restarts
// the envelope. Registers above 15 are ignored.
void WriteChipRegister(YmChip& chip, int reg, std::uint8_t value);

// Ticks until the output may change next: a heard generator reaches its
// period. Very large when nothing can change.
std::uint32_t TicksToNextChange(const YmChip& chip);

// Advances at most `ticks` ticks and at least one (when ticks > 0), stopping
// where the output may change next (after TicksToNextChange ticks). The
// output stays constant over the ticks advanced; returns how many they were.
std::uint32_t StepChip(YmChip& chip, std::uint32_t ticks);

// Advances exactly `ticks` ticks, which must not be more than
// TicksToNextChange: for a caller that already knows it.
void AdvanceChip(YmChip& chip, std::uint32_t ticks);

// The envelope's position after `ticks` more ticks at its current period,
// without running the other generators (for seeking).
void AdvanceEnvelope(YmChip& chip, std::uint64_t ticks);

// The three channels' output levels, 0 (silent) to 1 (full scale), on the
// chip's logarithmic scale.
std::array<float, 3> ChipOutput(const YmChip& chip);

// The output level of a fixed 4-bit volume, 0 (silent) to 1 (15).
float VolumeLevel(int volume);

// The envelope's current level, 0..31.
int EnvelopeLevel(const YmChip& chip);

}  // namespace velmora
