#include "frames/EnvelopeState.h"

#include "frames/EnvelopeShape.h"
#include "song/SongRegisters.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora {
namespace {

// A value of 255 in the shape register means it was not written.
constexpr std::uint8_t NoShapeWrite = 255;

// The power of each level, full scale 1: 1.5 dB a step, level 0 silent.
const std::array<double, EnvelopeRampSteps> PowerOfLevel = [] {
    std::array<double, EnvelopeRampSteps> power{};
    for (int level = 1; level < EnvelopeRampSteps; ++level)
        power[static_cast<std::size_t>(level)] = std::pow(10.0, -0.15 * (EnvelopeTopLevel - level));
    return power;
}();

double PowerOf(int level) { return PowerOfLevel[static_cast<std::size_t>(level)]; }

}  // namespace

void EnvelopeState::Enter(const SongRegisters& song, std::int32_t frame) {
    // The previous frame's share of the ramp, at the period it had; one ramp
    // takes 256 clock cycles per period step (period 0 acts as 1).
    if (seenRestart_ && rampDone_ < 1.0)
        rampDone_ += frameSeconds_ * clockHz_ / (256.0 * std::max<std::uint32_t>(period_, 1));
    const std::uint8_t written = song.Registers[13][frame];
    restarted_ = written != NoShapeWrite;
    if (restarted_) {
        shape_ = written & 0x0F;
        seenRestart_ = true;
        rampDone_ = 0.0;
    }
    period_ = static_cast<std::uint32_t>(song.Registers[11][frame] | song.Registers[12][frame] << 8);
}

bool EnvelopeState::Sounding() const {
    if (Repeating()) return true;
    if (!seenRestart_) return false;
    // 11 and 13 stay at the top after their ramp.
    if (shape_ == 11 || shape_ == 13) return true;
    return rampDone_ < 1.0;
}

int EnvelopeState::Level() const {
    if (!seenRestart_) return 0;
    if (Repeating()) return EnvelopeTopLevel;
    // One step takes 8 clock cycles per period step; the frame covers the
    // steps [from, to) counted from the restart, and past the first ramp the
    // level holds.
    const double stepsInFrame = frameSeconds_ * clockHz_ / (8.0 * std::max<std::uint32_t>(period_, 1));
    const double from = std::min(rampDone_, 1.0) * EnvelopeRampSteps;
    const double to = from + stepsInFrame;
    double energy = 0.0;
    for (int step = static_cast<int>(from); step < EnvelopeRampSteps && step < to; ++step)
        energy += (std::min<double>(to, step + 1) - std::max<double>(from, step)) *
                  PowerOf(EnvelopeLevelAfter(shape_, static_cast<std::uint64_t>(step)));
    if (to > EnvelopeRampSteps)
        energy += (to - std::max<double>(from, EnvelopeRampSteps)) * PowerOf(EnvelopeLevelAfter(shape_, EnvelopeRampSteps));
    const double power = energy / stepsInFrame;
    if (power <= 0.0) return 0;
    // Any sound at all is at least the lowest level.
    const long level = std::lround(EnvelopeTopLevel + 10.0 * std::log10(power) / 1.5);
    return static_cast<int>(std::clamp<long>(level, 1, EnvelopeTopLevel));
}

}  // namespace velmora
