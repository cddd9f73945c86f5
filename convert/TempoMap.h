// The tempo map of --timing rows: every row a sixteenth note in 4/4, the
// tempo following the song where its speed or groove changes, real time kept.
#pragma once

#include "model/NoteModel.h"

#include <cstdint>
#include <vector>

namespace velmora {

struct RhythmOnsets;
struct Row;

// The division of a tempo map: 960 ticks a quarter note (more only past
// 480 frames a second, so that a frame keeps two ticks).
inline constexpr std::uint16_t RowsTicksPerQuarter = 960;

// Real time through the map stays within this of the song's, before the
// half tick a frame's start is rounded to.
inline constexpr double MaxDriftMicroseconds = 200.0;

// A change of tempo must put this many more struck notes on the grid before
// it is made; raised until the map holds at most one tempo event a bar on
// average.
inline constexpr int TempoChangeCost = 2;

// Sets timing's division, tempo and tempo map for a song of `frameCount`
// frames at `frameRate`: beats of four rows, each beat's length chosen so
// that the onsets fall on the lines of its sixteenths (within 1/12 of a
// row), a change of length costing TempoChangeCost. The grid starts at the
// row of the first struck note; the frames before it are rests of whole
// rows at their own tempo. Where the song has too few struck notes for a
// row, or the map puts fewer struck notes on the grid than `row` alone
// does, the map is `row` throughout.
void MakeTempoMap(const RhythmOnsets& onsets, const Row& row, std::int32_t frameCount, double frameRate,
                  Timing& timing);

// Of `frames`, the share whose ticks through `timing` lie within 1/12 of a
// sixteenth of a sixteenth line.
double ShareOnSixteenths(const std::vector<std::int32_t>& frames, const Timing& timing);

// How many tempo events the map writes: one for each change.
std::size_t TempoEventCount(const std::vector<TempoSegment>& map);

}  // namespace velmora
