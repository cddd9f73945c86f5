// The one note a voice may have sounding, shared by the voice converters:
// it turns strikes and stops frame by frame into the voice's notes.
#pragma once

#include "model/NoteModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora {

class SoundingNote {
public:
    // bendRange: semitones the wheel reaches; 0 when the voice never bends.
    // A note whose wheel never strays more than `steadyCents` from the
    // centre is written without bends.
    SoundingNote(std::vector<Note>& notes, int bendRange = 0, int steadyCents = 0)
        : notes_(notes), bendRange_(bendRange),
          steadyWheel_(bendRange > 0 ? steadyCents * 8192.0 / (100.0 * bendRange) : 0.0) {}

    bool Playing() const { return playing_; }
    std::uint8_t Key() const { return notes_.back().Key; }

    // Ends the sounding note, if any, at the start of `frame`.
    void Stop(std::int32_t frame) {
        if (!playing_) return;
        Note& note = notes_.back();
        note.Length = frame - note.Start;
        playing_ = false;
        if (std::all_of(note.Bends.begin(), note.Bends.end(),
                        [&](const BendPoint& point) { return std::abs(point.Wheel) <= steadyWheel_; }))
            note.Bends.clear();
    }

    // Strikes MIDI note `key` at `frame`. A number above 127 has no MIDI
    // note: it is skipped and nothing sounds.
    void Start(std::int32_t frame, int key, std::uint8_t velocity) {
        if (key < 0 || key > 127) return;
        notes_.push_back({frame, 0, static_cast<std::uint8_t>(key), velocity, {}});
        playing_ = true;
        wheel_ = 0;
    }

    // Whether `pitch` (a MIDI note number with a fraction) can be reached
    // from the sounding note with the wheel.
    bool Reaches(double pitch) const {
        return playing_ && bendRange_ > 0 && std::abs(pitch - Key()) <= bendRange_;
    }

    // Moves the wheel so that the sounding note plays `pitch`; call only
    // where Reaches(pitch).
    void Bend(std::int32_t frame, double pitch) {
        double steps = (pitch - Key()) / bendRange_ * 8192.0;
        steps = steps < -8192 ? -8192 : steps > 8191 ? 8191 : steps;
        // Rounded half away from zero by the cast, cheaper than a call.
        const auto wheel = static_cast<std::int16_t>(steps + (steps < 0 ? -0.5 : 0.5));
        if (wheel == wheel_) return;
        wheel_ = wheel;
        notes_.back().Bends.push_back({frame, wheel});
    }

private:
    std::vector<Note>& notes_;
    int bendRange_;
    double steadyWheel_;
    bool playing_ = false;
    std::int16_t wheel_ = 0;
};

}  // namespace velmora
