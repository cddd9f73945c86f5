// Options that rearrange the converted music before any sink reads it:
// attack blips joined to their notes, arpeggios as chords, drums on the
// General MIDI drum channel, notes on the row's grid, an instrument per
// voice, voices left out.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velmora {

struct NoteModel;
struct Voice;
struct SongRegisters;
struct ConversionSettings;

// Applies the arrangement options of `settings` to `model`, which was
// converted from `store`. With the default settings it changes nothing.
void ArrangeNotes(NoteModel& model, const SongRegisters& store, const ConversionSettings& settings);

// Each tone or bass voice's fast arpeggios become the chords they spell:
// the cycle's notes held together for the run's length, at the run's
// loudest velocity, without bends. A run is left as it is where the chord
// would strike more notes than the run did.
void FoldArpeggiosIntoChords(NoteModel& model);

// The noise voice becomes General MIDI percussion on channel index 9 (no
// program change), with the drums FindDrums finds; the frames of a tone
// voice that play a drum are taken off that voice.
void MoveDrumsToGmChannel(NoteModel& model, const SongRegisters& store, const ConversionSettings& settings);

// The MIDI note each frame of `voice` sounds (the wheel's bend rounded to
// the nearest semitone), or SilentFrame where it is silent or bent outside
// the keys 0 to 127.
std::vector<std::int16_t> NotePerFrame(const Voice& voice, std::int32_t frameCount, std::uint8_t bendRange);

}  // namespace velmora
