// The chip's noise generator as drum notes on the current MIDI track.
#pragma once

namespace velmora {

struct SongRegisters;
struct ConversionSettings;
class MidiWriter;

// Call between BeginTrack and EndTrack.
void ConvertNoise(const SongRegisters& store, const ConversionSettings& settings,
                  MidiWriter& writer);

}  // namespace velmora
