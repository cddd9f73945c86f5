#include "frames/EnvelopeState.h"

#include "song/SongRegisters.h"

#include <algorithm>

namespace velmora {
namespace {

// A value of 255 in the shape register means it was not written.
constexpr std::uint8_t NoShapeWrite = 255;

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

}  // namespace velmora
