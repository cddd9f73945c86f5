// How the song's frames become MIDI time: today's fixed 18.75 ms a frame
// (at the default tempo), the song's own speed with its row a sixteenth
// note, or every row a sixteenth through a tempo map.
#pragma once

#include "model/NoteModel.h"

namespace velmora {

struct SongRegisters;
struct ConversionSettings;

// The timing the settings ask for. With TimingMode::Song a frame lasts
// 1/rate seconds at one tempo and the row (OneTempoRow) a sixteenth note;
// with TimingMode::Rows the tempo map of MakeTempoMap.
Timing SongTiming(const SongRegisters& store, const ConversionSettings& settings);

}  // namespace velmora
