// Where the chip's hardware envelope is, frame by frame: its shape, its
// period, whether it was restarted, whether its level is above 0 and how
// loud it is.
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
    // The level heard over this frame on the chip's 32-step scale (1.5 dB a
    // step, 0 silent): as loud as the ramp's mean power over the frame, so a
    // ramp shorter than a frame counts for what it adds. A repeating shape
    // counts as the top level: its ramps are heard as the bass's pitch, not
    // as a change of loudness.
    int Level() const;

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
