// The chip's hardware envelope, played as a buzzing bass on the current MIDI track.
#pragma once

namespace velmora {

struct SongRegisters;
struct ConversionSettings;
class MidiWriter;

// Call between BeginTrack and EndTrack.
void ConvertEnvelopeBass(const SongRegisters& store, const ConversionSettings& settings,
                         MidiWriter& writer);

}  // namespace velmora
