// The song's row (the spacing of the grid its notes sit on) found from its
// rhythm, at whatever phase the grid has.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

struct SongRegisters;
struct ConversionSettings;

// What the song's rhythm is made of, frame by frame.
struct RhythmOnsets {
    // Struck notes of the tone voices (IsStruck) and drum hits (the noise
    // struck by the same rule, digital drums), a frame once per voice, in
    // frame order.
    std::vector<std::int32_t> Struck;
    // The tone voices' struck notes alone, a frame once per voice.
    std::vector<std::int32_t> ToneStruck;
    // Notes that start by a change of pitch without silence and then hold
    // for at least HeldSeconds: rhythm, where arpeggio steps and vibrato are
    // ornament. In frame order.
    std::vector<std::int32_t> Moves;
    // The onsets of each tone voice (struck and moves) and of the drums, in
    // frame order: the spacing between them is made of whole rows.
    std::array<std::vector<std::int32_t>, 4> ByVoice;
};

// A move counts as rhythm when the new note holds this long (and at least 4
// frames); a pitch counts as moved from its note at this many semitones.
inline constexpr double HeldSeconds = 0.07;
inline constexpr double MovedSemitones = 0.75;

RhythmOnsets FindRhythmOnsets(const SongRegisters& store, const ConversionSettings& settings);

// A row of Frames / Divisor frames: a whole number of frames, or (for music
// paced apart from the frame rate, such as 50 Hz music played at 60 Hz) a
// fraction with a small divisor. Its grid's lines fall at
// (Phase + k * Frames) / Divisor frames.
struct Row {
    std::int32_t Frames = 1;
    std::int32_t Divisor = 1;
    std::int32_t Phase = 0;      // 0 to Frames - 1, in 1/Divisor frames
    double ShareOfStruck = 0.0;  // of the struck notes, those on the grid
    bool Found = false;          // false: the fallback row of UsualRowSeconds

    double Length() const { return static_cast<double>(Frames) / Divisor; }
    // "5", "4.8"; the phase likewise.
    std::string LengthText() const;
    std::string PhaseText() const;
};

// Rows last from 60 to 250 ms; a song with too few struck notes to tell
// gets 120 ms in whole frames, its grid from its first struck note.
inline constexpr double ShortestRowSeconds = 0.060, LongestRowSeconds = 0.250, UsualRowSeconds = 0.120;
inline constexpr std::size_t FewestStruckForRow = 8;
// A fractional row has a divisor up to this, and must rate this much above
// the best whole-frame row to be taken; only up to FinestFractionRate, where
// a frame is coarse against a row.
inline constexpr std::int32_t MostRowDivisor = 5;
inline constexpr double FractionalRowGain = 0.10;
inline constexpr double FinestFractionRate = 100.0;
// Past this many frames a second (no player runs that fast; a damaged
// header may say so) the row is the fallback, without a search.
inline constexpr double HighestSearchedRate = 1000.0;

// A frame is on a grid line when it lies within 1/12 of a row of it.
inline constexpr int GridTolerancePerRow = 12;

// The row from the onsets. Each spacing is rated by two shares: of the
// struck notes, those on its grid at its best phase; of the spacings
// between one voice's onsets (up to a second), those that are whole
// numbers of it. The row is the longest spacing whose mean of the two is at
// least RowRatingKept of the best (so that eighth notes do not pass for
// sixteenths, nor a row twice too long for the row), at the phase that
// holds most struck notes.
inline constexpr double RowRatingKept = 0.95;
inline constexpr double LongestSpacingSeconds = 1.0;
Row FindRow(const RhythmOnsets& onsets, double frameRate);

// The row of a file at one tempo, whose sixteenth lines start at frame 0:
// the rhythm's row (FindRow) where its grid starts there, its sixteenth
// lasts at least ShortestOneTempoRowSeconds and its lines hold at least
// RhythmRowToneShareKept of the tone voices' struck notes; else the longest
// whole-frame row of at most OneTempoRowsPerRhythmRow rhythm's rows whose
// lines from frame 0 fall on at least FrameZeroShareKept of the tone
// voices' struck notes; else the fallback row at phase 0.
// A grid that fits the song only at another phase puts every note off the
// file's lines, and a row at the fast end of the range doubles the tempo a
// notation program reads the notes at. A notation program finds the beat
// of such a file from the tones the voices strike, so a row the drums alone
// choose leaves the tones off its lines, and a row longer than twice the
// rhythm's prints the notes between the strikes as 32nds.
inline constexpr double ShortestOneTempoRowSeconds = 0.075;
inline constexpr double OneTempoRowsPerRhythmRow = 2.0;
inline constexpr double RhythmRowToneShareKept = 0.5;
inline constexpr double FrameZeroShareKept = 0.8;
Row OneTempoRow(const RhythmOnsets& onsets, double frameRate);

// Of every spacing and phase, the one that puts most struck notes on its
// grid (of equals the first whole-frame one, then the longest); Found is
// false without struck notes.
Row MostStruckRow(const std::vector<std::int32_t>& struck, double frameRate);

// The shortest and longest row in whole frames (at least 1).
std::pair<std::int32_t, std::int32_t> RowRange(double frameRate);

// The same from the song.
Row FindRow(const SongRegisters& store, const ConversionSettings& settings);

// Whether `frame` lies on the grid of `row`, and the share of `frames` that do.
bool OnRowGrid(std::int32_t frame, const Row& row);
double ShareOnGrid(const std::vector<std::int32_t>& frames, const Row& row);

}  // namespace velmora
