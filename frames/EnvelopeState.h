// Where the chip's hardware envelope is, frame by frame: its shape, its
// period, whether it was restarted and whether its level is above 0.
#pragma once

#include <cstdint>

namespace velmora {

struct SongRegisters;

class EnvelopeState {
public:
    EnvelopeState(double clockHz, double frameRate) : clockHz_(clockHz), frameSeconds_(1.0 / frameRate) {}

    // Reads frame `frame`; call for the frames in order from 0.
    void Enter(const SongRegisters& song, std::int32_t frame);

    std::uint8_t Shape() const { return shape_; }
    std::uint32_t Period() const { return period_; }  // all 16 bits
    bool Restarted() const { return restarted_; }     // the shape was written this frame
    // Shapes 8, 10, 12 and 14 repeat their ramps and buzz at a pitch.
    bool Repeating() const { return (shape_ & 0x09) == 0x08; }
    // The level is above 0 during this frame: always for the repeating
    // shapes and those that end high, for one ramp after a restart for the
    // others (never before the first restart).
    bool Sounding() const;

private:
    double clockHz_;
    double frameSeconds_;
    std::uint8_t shape_ = 0;
    std::uint32_t period_ = 0;
    bool restarted_ = false;
    bool seenRestart_ = false;
    // Of the first ramp since the restart, the part done when this frame began.
    double rampDone_ = 0.0;
};

}  // namespace velmora
