// A Standard MIDI File's timing and what it plays: its tempo map, its end
// and its channel messages in the order they sound.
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

// One channel message: note on or off, key or channel pressure, controller,
// program or pitch wheel (status 0x80 to 0xEF; Data2 is 0 where unused).
struct MidiEvent {
    std::uint64_t Tick;
    std::uint8_t Status;
    std::uint8_t Data1;
    std::uint8_t Data2;
};

struct MidiSequence {
    MidiTiming Timing;
    // Of every track, by tick; at one tick in the order of the tracks.
    std::vector<MidiEvent> Events;
};

// Reads the header and walks every track's events; raises MidiTimingError
// for what is not a metrical-time Standard MIDI File.
MidiTiming ReadMidiTiming(std::span<const std::uint8_t> file);
MidiSequence ReadMidiSequence(std::span<const std::uint8_t> file);

}  // namespace velmora
