#include "convert/PeriodToNote.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(PeriodToNote, Scale) {
    struct Case { double center; std::uint16_t period; int note; };
    const Case cases[] = {
        // Doublings of the center frequency land on semitone 0 whatever
        // the rounding of the logarithm.
        {493.0, 493, 47}, {493.0, 986, 35}, {493.0, 1972, 23}, {493.0, 3944, 11},
        // Semitones are 100 cents wide from the grid point up.
        {493.0, 494, 47}, {493.0, 522, 47}, {493.0, 523, 46},
        // The top 50 cents of an octave belong to the next one.
        {493.0, 957, 36}, {493.0, 958, 35},
        {493.0, 284, 57}, {493.0, 4095, 11}, {493.0, 31, 95},
        {440.0, 440, 47}, {440.0, 880, 35}, {440.0, 250, 57}, {340.0, 4095, 4},
        // Below centerFrequency / 16 the scale goes on upwards without the
        // octave jump of a truncated octave number.
        {493.0, 30, 95}, {493.0, 29, 97}, {493.0, 16, 107}, {493.0, 15, 107},
        {493.0, 4, 131}, {493.0, 1, 155},
        // Just above the normal range the byte wraps downwards.
        {493.0, 7888, 255}, {493.0, 15776, 243}, {493.0, 65535, 219},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PeriodToNote(c.period, c.center), c.note) << c.period << " at " << c.center;
}

TEST(PeriodToNote, ExactlyAtTheLowerEdgeGives95) {
    // 16 * 31 = 496 puts period 31 at x = 0, or a hair below after rounding.
    EXPECT_EQ(PeriodToNote(31, 496.0), 95);
}

TEST(PeriodToNote, MappingGivesTheSameAnswers) {
    NoteMapping map(493.0);
    for (const std::uint16_t period : {493, 986, 493, 1, 4095, 4096, 65535, 4096, 7888, 0xFFFF})
        EXPECT_EQ(map(period), PeriodToNote(period, 493.0)) << period;
}

}  // namespace
}  // namespace velmora
