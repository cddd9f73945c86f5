// Where a Standard MIDI File's ticks fall in time: its tempo map and its end.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace velmora {

class MidiTimingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MidiTiming {
    struct TempoChange {
        std::uint64_t Tick;
        std::uint32_t MicrosecondsPerQuarter;
    };

    int TicksPerQuarter = 96;
    std::vector<TempoChange> Tempos;  // in tick order; 500000 before the first
    std::uint64_t EndTick = 0;        // the last event of any track

    double SecondsAt(std::uint64_t tick) const;
    // The inverse: the tick (with its fraction) sounding at `seconds`.
    double TickAt(double seconds) const;
    double Length() const { return SecondsAt(EndTick); }
};

// Reads the header and walks every track's events; raises MidiTimingError
// for what is not a metrical-time Standard MIDI File.
MidiTiming ReadMidiTiming(std::span<const std::uint8_t> file);

}  // namespace velmora
