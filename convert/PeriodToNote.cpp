#include "convert/PeriodToNote.h"

#include <cmath>

namespace velmora {

std::uint8_t PeriodToNote(std::uint16_t period, double centerFrequency) {
    const double x = (std::log(static_cast<double>(period)) - std::log(centerFrequency)) / std::log(2.0) + 4;
    // floor rather than truncation, so that periods below centerFrequency/16
    // continue the scale instead of jumping by an octave.
    int octave = static_cast<int>(std::floor(x));
    double cents = (x - octave) * 1200;
    // The top 50 cents of an octave belong to semitone 0 of the next one;
    // this also absorbs x landing a hair below a whole number.
    while (cents >= 1150) {
        cents -= 1150;
        ++octave;
    }
    int semitone = 0;
    while (semitone < 11 && !(cents < 100.0 * semitone + 100)) ++semitone;
    return static_cast<std::uint8_t>(12 * (7 - octave) + 11 - semitone);
}

}  // namespace velmora
