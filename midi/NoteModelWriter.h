// The note model as a Standard MIDI File: the title, tempo and markers
// track, then one track per voice.
#pragma once

#include "midi/MidiEvent.h"
#include "model/NoteModel.h"

#include <span>

namespace velmora {

class ByteSink;
class MidiWriter;

// The whole file as typed events.
MidiFile MidiFileOf(const NoteModel& model);

// The events of one voice's notes, appended to `events`. A note-on of
// velocity 0 ends a note; at one tick notes end, then start, then bend,
// then change their expression (controller 11). With a bend range above 0,
// the wheel is centred before a note starts; the expression is set to the
// note's own before it starts when the channel's differs, and otherwise
// sent only where it changes.
void AppendNoteEvents(std::vector<TimedMidiEvent>& events, std::span<const Note> notes, const Timing& time,
                      std::uint8_t bendRange);

// Writes the whole file into `sink`; the sink is closed at the end.
void WriteNoteModel(const NoteModel& model, MidiWriter& writer, ByteSink& sink);

}  // namespace velmora
