// Tone channel A, B or C of the chip as notes on the current MIDI track.
#pragma once

namespace velmora {

struct SongRegisters;
struct ConversionSettings;
class MidiWriter;

// channel: 0, 1 or 2. Call between BeginTrack and EndTrack.
void ConvertToneChannel(const SongRegisters& store, const ConversionSettings& settings,
                        MidiWriter& writer, int channel);

}  // namespace velmora
