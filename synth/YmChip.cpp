#include "synth/YmChip.h"

#include "frames/EnvelopeShape.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {
namespace {

constexpr std::uint32_t Never = std::numeric_limits<std::uint32_t>::max();

// The output stage's 32 levels fall by 1.5 dB a step below full scale; a
// fixed 4-bit volume v uses level 2v + 1, so each of its steps is 3 dB.
// Level 0 is silence.
const std::array<float, 32> Levels = [] {
    std::array<float, 32> levels{};
    for (int i = 1; i < 32; ++i) levels[i] = static_cast<float>(std::pow(10.0, -1.5 * (31 - i) / 20.0));
    return levels;
}();

std::uint32_t TonePeriod(const YmChip& chip, int channel) {
    const std::uint32_t period = chip.Registers[2 * channel] | (chip.Registers[2 * channel + 1] & 0x0F) << 8;
    return std::max<std::uint32_t>(period, 1);
}

// In ticks: the noise counts at half the tone's rate.
std::uint32_t NoisePeriod(const YmChip& chip) {
    return 2 * std::max<std::uint32_t>(chip.Registers[6] & 0x1F, 1);
}

std::uint32_t EnvelopePeriod(const YmChip& chip) {
    return std::max<std::uint32_t>(chip.Registers[11] | chip.Registers[12] << 8, 1);
}

std::uint32_t TicksLeft(std::uint32_t counter, std::uint32_t period) {
    return counter >= period ? 1 : period - counter;
}

// Moves a counter on by `ticks` and returns how often it reached its period
// (a counter left above a shortened period reaches it on the next tick).
std::uint32_t Count(std::uint32_t counter, std::uint32_t period, std::uint32_t ticks, std::uint32_t& next) {
    std::uint32_t wraps = 0;
    if (counter >= period) {
        counter = 0;
        wraps = 1;
        --ticks;
    }
    const std::uint64_t total = static_cast<std::uint64_t>(counter) + ticks;
    if (total < period) {
        next = static_cast<std::uint32_t>(total);
        return wraps;
    }
    if (total < 2 * static_cast<std::uint64_t>(period)) {
        next = static_cast<std::uint32_t>(total - period);
        return wraps + 1;
    }
    next = static_cast<std::uint32_t>(total % period);
    return wraps + static_cast<std::uint32_t>(total / period);
}

// Whether a voice can be heard at all: a silent voice's generators change
// nothing in the output, so they need not stop StepChip.
bool Audible(const YmChip& chip, int channel) { return (chip.Registers[8 + channel] & 0x1F) != 0; }

// One envelope step; at the end of a ramp the shape decides what follows.
void NextEnvelopeStep(YmChip& chip) {
    if (chip.EnvelopeStep < EnvelopeTopLevel) {
        ++chip.EnvelopeStep;
        return;
    }
    const EnvelopeRampEnd end = AfterEnvelopeRamp(chip.Registers[13], chip.EnvelopeRising);
    chip.EnvelopeRising = end.Rising;
    // A held level stays at the last step; otherwise the next ramp begins.
    if (end.Holding)
        chip.EnvelopeHolding = true;
    else
        chip.EnvelopeStep = 0;
}

}  // namespace

void WriteChipRegister(YmChip& chip, int reg, std::uint8_t value) {
    if (reg < 0 || reg > 15) return;
    chip.Registers[reg] = value;
    if (reg == 13) {
        chip.EnvelopeCounter = 0;
        chip.EnvelopeStep = 0;
        chip.EnvelopeRising = EnvelopeStartsRising(value);
        chip.EnvelopeHolding = false;
    }
}

std::uint32_t TicksToNextChange(const YmChip& chip) {
    const std::uint8_t mixer = chip.Registers[7];
    std::uint32_t n = Never;
    bool noiseHeard = false, envelopeHeard = false;
    for (int c = 0; c < 3; ++c) {
        if (!Audible(chip, c)) continue;
        if ((mixer >> c & 1) == 0) n = std::min(n, TicksLeft(chip.ToneCounter[c], TonePeriod(chip, c)));
        noiseHeard |= (mixer >> (c + 3) & 1) == 0;
        envelopeHeard |= (chip.Registers[8 + c] & 0x10) != 0;
    }
    if (noiseHeard) n = std::min(n, TicksLeft(chip.NoiseCounter, NoisePeriod(chip)));
    if (envelopeHeard && !chip.EnvelopeHolding) n = std::min(n, TicksLeft(chip.EnvelopeCounter, EnvelopePeriod(chip)));
    return n;
}

std::uint32_t StepChip(YmChip& chip, std::uint32_t ticks) {
    const std::uint32_t n = std::min(ticks, TicksToNextChange(chip));
    AdvanceChip(chip, n);
    return n;
}

void AdvanceChip(YmChip& chip, std::uint32_t n) {
    if (n == 0) return;
    // Generators nobody hears may pass their period several times: they run
    // on exactly, so that they are where they should be once heard again.
    for (int c = 0; c < 3; ++c) {
        std::uint32_t next;
        chip.ToneHigh[c] ^= Count(chip.ToneCounter[c], TonePeriod(chip, c), n, next) & 1;
        chip.ToneCounter[c] = static_cast<std::uint16_t>(next);
    }
    std::uint32_t next;
    for (std::uint32_t shifts = Count(chip.NoiseCounter, NoisePeriod(chip), n, next); shifts > 0; --shifts) {
        // 17 bits, fed back from bits 0 and 3.
        const std::uint32_t feedback = (chip.NoiseShift ^ chip.NoiseShift >> 3) & 1;
        chip.NoiseShift = chip.NoiseShift >> 1 | feedback << 16;
    }
    chip.NoiseCounter = static_cast<std::uint16_t>(next);
    chip.NoiseHigh = chip.NoiseShift & 1;
    if (!chip.EnvelopeHolding) AdvanceEnvelope(chip, n);
}

void AdvanceEnvelope(YmChip& chip, std::uint64_t ticks) {
    if (chip.EnvelopeHolding) return;
    const std::uint64_t period = EnvelopePeriod(chip);
    // A counter above a shortened period steps on the next tick.
    std::uint64_t steps = 0;
    if (chip.EnvelopeCounter >= period && ticks > 0) {
        chip.EnvelopeCounter = 0;
        steps = 1;
        --ticks;
    }
    const std::uint64_t total = chip.EnvelopeCounter + ticks;
    if (total < period) {
        chip.EnvelopeCounter = static_cast<std::uint32_t>(total);
    } else if (total < 2 * period) {
        chip.EnvelopeCounter = static_cast<std::uint32_t>(total - period);
        ++steps;
    } else {
        steps += total / period;
        chip.EnvelopeCounter = static_cast<std::uint32_t>(total % period);
    }
    // Past two ramps every shape is either holding or repeating with a
    // period of one or two ramps, so only the remainder matters.
    if (steps > 128) steps = 64 + steps % 64;
    for (; steps > 0 && !chip.EnvelopeHolding; --steps) NextEnvelopeStep(chip);
}

float VolumeLevel(int volume) {
    volume &= 0x0F;
    return volume == 0 ? 0.0f : Levels[2 * volume + 1];
}

int EnvelopeLevel(const YmChip& chip) {
    return EnvelopeRampLevel(chip.EnvelopeRising, chip.EnvelopeStep);
}

std::array<float, 3> ChipOutput(const YmChip& chip) {
    const std::uint8_t mixer = chip.Registers[7];
    const float envelope = Levels[EnvelopeLevel(chip)];
    std::array<float, 3> out{};
    for (int c = 0; c < 3; ++c) {
        // A gated-off generator holds its input high.
        const bool tone = chip.ToneHigh[c] || (mixer >> c & 1);
        const bool noise = chip.NoiseHigh || (mixer >> (c + 3) & 1);
        if (!tone || !noise) continue;
        const std::uint8_t volume = chip.Registers[8 + c];
        out[c] = (volume & 0x10) ? envelope : VolumeLevel(volume);
    }
    return out;
}

}  // namespace velmora
