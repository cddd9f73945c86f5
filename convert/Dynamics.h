// The song's dynamics in the note model (--dynamics): each note's velocity
// from its loudest frame, and its expression frame by frame from there.
#pragma once

#include "model/NoteModel.h"

#include <cstdint>

namespace velmora {

struct SongRegisters;
struct ConversionSettings;

// The expression (controller 11) for a frame `levelsBelow` of the chip's
// levels (1.5 dB each) below the note's loudest, so that the change in
// loudness through a General MIDI synthesizer, 40·log10(value / 127) dB, is
// the chip's; 127 at the loudest, never below 1.
std::uint8_t ExpressionBelowLoudest(int levelsBelow);

// Sets velocity and expression of the tone voices' notes and of the noise's
// own track from the chip's level in each of their frames. The envelope bass
// buzzes at its full level and General MIDI drum hits have the velocity of
// their loudest frame already: they keep one velocity per note.
void ApplyDynamics(NoteModel& model, const SongRegisters& store, const ConversionSettings& settings);

}  // namespace velmora
