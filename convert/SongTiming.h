// How the song's frames become MIDI time: today's fixed 18.75 ms a frame
// (at the default tempo), or the song's own speed on a grid of its rows.
#pragma once

#include "model/NoteModel.h"

#include <cstdint>
#include <vector>

namespace velmora {

struct SongRegisters;
struct ConversionSettings;

// The frames in which a tone voice is struck: it starts to sound, its volume
// rises by 4 steps or more, or a one-shot envelope that is its volume
// restarts. A frame appears once for each voice struck in it.
std::vector<std::int32_t> StruckFrames(const SongRegisters& store, const ConversionSettings& settings);

// The row in frames: the largest spacing from 60 to 250 ms that puts at
// least 80 % of the struck frames on its grid from frame 0; otherwise
// 120 ms rounded to whole frames. Sets RowFrames and ShareOnRow.
void FindRow(const SongRegisters& store, const ConversionSettings& settings, Timing& timing);

// The timing the settings ask for. With TimingMode::Song a frame lasts
// 1/rate seconds and the row a sixteenth note.
Timing SongTiming(const SongRegisters& store, const ConversionSettings& settings);

}  // namespace velmora
