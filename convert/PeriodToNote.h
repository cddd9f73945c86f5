// Chip periods to note values on a semitone scale tuned by the center frequency.
#pragma once

#include <array>
#include <cstdint>

namespace velmora {

// 47 for a period equal to centerFrequency, 12 less per doubling of the
// period; 0 to 95 in the normal range, wrapping below 0 to 255 downwards.
// Not defined for period 0.
std::uint8_t PeriodToNote(std::uint16_t period, double centerFrequency);

// PeriodToNote that remembers its answers: a song uses few periods, and the
// logarithm is the costly part. Tone periods (12 bits) are kept in a table,
// longer ones only as the last answer.
class NoteMapping {
public:
    explicit NoteMapping(double centerFrequency) : centerFrequency_(centerFrequency) {
        known_.fill(Unknown);
    }
    std::uint8_t operator()(std::uint16_t period) {
        if (period < known_.size()) {
            if (known_[period] == Unknown) known_[period] = PeriodToNote(period, centerFrequency_);
            return static_cast<std::uint8_t>(known_[period]);
        }
        if (period != lastPeriod_) {
            lastPeriod_ = period;
            lastNote_ = PeriodToNote(period, centerFrequency_);
        }
        return lastNote_;
    }

private:
    static constexpr std::int16_t Unknown = -1;
    double centerFrequency_;
    std::array<std::int16_t, 4096> known_;
    std::uint16_t lastPeriod_ = 0;
    std::uint8_t lastNote_ = 0;
};

}  // namespace velmora
