// Serialises a typed MIDI file into the bytes of a Standard MIDI File.
#pragma once

#include "midi/MidiEvent.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

class ByteSink;

class MidiWriter {
public:
    // Writes the whole file into `sink` and closes it: per track, one pass
    // over the events in tick order giving delta times, running status (a
    // meta event ends it, as readers expect) and the end of track.
    void WriteFile(const MidiFile& file, ByteSink& sink);

    // The same in parts, for a caller that makes one track at a time and
    // lets it go once written: the header, then each track; the caller
    // closes the sink.
    void WriteHeader(std::size_t trackCount, std::uint16_t ticksPerQuarter, ByteSink& sink);
    void WriteTrack(const MidiTrack& track, ByteSink& sink);

private:
    void SerialiseTrack(const MidiTrack& track);

    // Kept between files so that a program converting many reuses it.
    std::vector<std::uint8_t> trackBytes_;
    std::vector<const TimedMidiEvent*> order_;
};

}  // namespace velmora
