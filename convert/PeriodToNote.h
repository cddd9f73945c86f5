// Chip periods to note values on a semitone scale tuned by the center frequency.
#pragma once

#include <cstdint>

namespace velmora {

// 47 for a period equal to centerFrequency, 12 less per doubling of the
// period; 0 to 95 in the normal range, wrapping below 0 to 255 downwards.
// Not defined for period 0.
std::uint8_t PeriodToNote(std::uint16_t period, double centerFrequency);

// PeriodToNote that remembers its last answer: periods mostly stay the same
// from one frame to the next, and the logarithm is the costly part.
class NoteMapping {
public:
    explicit NoteMapping(double centerFrequency) : centerFrequency_(centerFrequency) {}
    std::uint8_t operator()(std::uint16_t period) {
        if (period != lastPeriod_) {
            lastPeriod_ = period;
            lastNote_ = PeriodToNote(period, centerFrequency_);
        }
        return lastNote_;
    }

private:
    double centerFrequency_;
    std::uint16_t lastPeriod_ = 0;
    std::uint8_t lastNote_ = 0;
};

}  // namespace velmora
