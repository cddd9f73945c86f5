/*
 * Turns the decoded song into onsets and picks the row whose grid fits them best. FindRhythmOnsets
 * walks the frames once and gathers strikes, held pitch moves and per-voice lists; the row
 * searches work on those lists alone. FindRow and MostStruckRow rate candidate lengths at the
 * phase BestPhase gives, while OneTempoRow accepts FindRow's answer or searches again from frame
 * 0. Grid positions are integers in 1/divisor frames, so that the tests for lying on a line need
 * no rounding.
 */
#include "convert/RowFinder.h"

#include "convert/ChipPitch.h"
#include "convert/ConversionSettings.h"
#include "convert/GmDrums.h"
#include "frames/FrameDecoder.h"
#include "song/SongRegisters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace velmora {
namespace {

// Matters at low frame rates: at 40 a second HeldSeconds comes to 3 frames, and this raises it to
// 4.
constexpr std::int32_t FewestHeldFrames = 4;
constexpr std::size_t DrumVoice = 3;

// The note a tone voice holds, to tell moves from ornaments.
struct HeldNote {
    int key = -1;            // -1: silent
    std::int32_t since = 0;  // the frame its pitch moved there
    bool counted = true;     // its move is already an onset (or it was struck)
};

// How far (in 1/divisor frames) `frame` lies from the nearest line of the grid.
std::int64_t Offset(std::int64_t frame, std::int32_t frames, std::int32_t divisor, std::int32_t phase) {
    // The second modulo keeps frames before the phase from giving a negative remainder. Frame 7 on
    // a 24/5 row at phase 0 is 35 % 24 = 11, so it lies 11/5 = 2.2 frames past the line at 4.8.
    const std::int64_t at = ((frame * divisor - phase) % frames + frames) % frames;
    return std::min<std::int64_t>(at, frames - at);
}

// Of the struck notes, the most on the grid of frames/divisor at any phase,
// and that phase (of equals, the one most notes lie on exactly).
std::pair<std::int32_t, std::size_t> BestPhase(const std::vector<std::int32_t>& struck, std::int32_t frames,
                                               std::int32_t divisor) {
    std::vector<std::size_t> byPhase(static_cast<std::size_t>(frames), 0);
    for (const std::int32_t f : struck)
        ++byPhase[static_cast<std::size_t>(static_cast<std::int64_t>(f) * divisor % frames)];
    // Rounding down agrees with OnRowGrid, whose offsets are whole units too. Below 12 units the
    // tolerance is 0 and only exact hits count.
    const std::int32_t tolerance = frames / GridTolerancePerRow;
    // The notes within the tolerance of each phase, as a window sliding
    // round the circle.
    const auto at = [&](std::int32_t p) { return byPhase[static_cast<std::size_t>(((p % frames) + frames) % frames)]; };
    std::size_t on = 0;
    for (std::int32_t d = -tolerance; d <= tolerance; ++d) on += at(d);
    std::pair<std::int32_t, std::size_t> best{0, on};
    for (std::int32_t phase = 1; phase < frames; ++phase) {
        // Moving the window one phase on adds its new leading edge and drops the old trailing one.
        // With 24 units and tolerance 2, the step to phase 1 adds position 3 and drops position
        // 22.
        on += at(phase + tolerance);
        on -= at(phase - tolerance - 1);
        if (on > best.second || (on == best.second && at(phase) > at(best.first))) best = {phase, on};
    }
    return best;
}

// Of the spacings between one voice's onsets up to `longest` frames, the
// share that are whole numbers of rows.
double WholeSpacings(const RhythmOnsets& onsets, std::int32_t frames, std::int32_t divisor, std::int32_t longest) {
    std::size_t whole = 0, all = 0;
    for (const auto& voice : onsets.ByVoice)
        for (std::size_t i = 1; i < voice.size(); ++i) {
            const std::int32_t gap = voice[i] - voice[i - 1];
            if (gap <= 0 || gap > longest) continue;
            ++all;
            // Phase 0, because a spacing is a difference and the grid's phase cancels out. On a
            // 24/5 row a gap of 14 frames is 70 units, 2 short of three rows, and 12 * 2 <= 24
            // still counts as whole.
            whole += GridTolerancePerRow * Offset(gap, frames, divisor, 0) <= frames;
        }
    return all == 0 ? 0.0 : static_cast<double>(whole) / static_cast<double>(all);
}

// Fractions of a frame only where frames are coarse.
std::int32_t MostDivisorAt(double frameRate) { return frameRate <= FinestFractionRate ? MostRowDivisor : 1; }

std::string Decimal(std::int32_t numerator, std::int32_t divisor) {
    if (numerator % divisor == 0) return std::to_string(numerator / divisor);
    char text[32];
    // 24/5 prints as "4.80" and is cut to "4.8". Whole numbers have returned above, so with
    // divisors up to 5 a digit other than 0 follows the point and the trimming stops there.
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(numerator) / divisor);
    std::string shown = text;
    while (shown.back() == '0') shown.pop_back();
    return shown;
}

}  // namespace

std::string Row::LengthText() const { return Decimal(Frames, Divisor); }
std::string Row::PhaseText() const { return Decimal(Phase, Divisor); }

RhythmOnsets FindRhythmOnsets(const SongRegisters& store, const ConversionSettings& settings) {
    RhythmOnsets onsets;
    const double rate = FrameRateHz(store);
    // The rhythm is the same however the notes are tuned.
    ConversionSettings clockTuned = settings;
    clockTuned.Tuning = TuningMode::Clock;
    ChipPitch pitch(store, clockTuned);
    FrameDecoder frames(store, ChipClockHz(store, settings), rate);
    // The small subtraction stops a product a hair above a whole number from costing a frame: 0.07
    // * 100 must give 7, not 8.
    const auto heldFrames =
        std::max(FewestHeldFrames, static_cast<std::int32_t>(std::ceil(HeldSeconds * rate - 1e-9)));

    // The walk below needs these in frame order, because a start it has already passed would hold
    // back those after it.
    const std::vector<DigitalDrumStart> digital = FindDigitalDrums(store);
    std::size_t nextDigital = 0;
    std::array<int, ToneVoiceCount> prevVolume{};
    std::array<HeldNote, ToneVoiceCount> held{};
    int prevNoise = 0;
    for (std::int32_t i = 0; i < store.FrameCount; ++i) {
        frames.Enter(i);
        for (int c = 0; c < ToneVoiceCount; ++c) {
            const auto v = static_cast<std::size_t>(c);
            const int volume = frames.ToneVolume(c);
            HeldNote& note = held[v];
            if (volume == 0) {
                // Forgets a pitch move that was not held long enough before the silence.
                note = {};
            } else {
                const double exact = pitch.Tone(frames.TonePeriod(c));
                if (IsStruck(prevVolume[v], volume, frames.OneShotRestart(c))) {
                    onsets.Struck.push_back(i);
                    onsets.ToneStruck.push_back(i);
                    onsets.ByVoice[v].push_back(i);
                    note = {ChipPitch::Nearest(exact), i, true};
                } else if (std::abs(exact - note.key) >= MovedSemitones) {
                    // The distance is taken from the held key, not from the last frame's pitch, so
                    // vibrato around the key does not restart the count. A tone that follows its
                    // voice's own noise comes here as well: it is not struck and its key is still
                    // -1, so it counts as a move once held.
                    note = {ChipPitch::Nearest(exact), i, false};
                }
                // A move is confirmed late but entered at the frame it began: with 4 held frames,
                // one from frame 20 is entered during frame 23. A strike or a further move before
                // then replaces it, which keeps ByVoice in frame order.
                if (!note.counted && i - note.since + 1 >= heldFrames) {
                    onsets.Moves.push_back(note.since);
                    onsets.ByVoice[v].push_back(note.since);
                    note.counted = true;
                }
            }
            // A voice sounding its noise alone is not silent: the tone it
            // goes on to (a drum-attack instrument) is struck only by a
            // re-attack, so that one drum sound is not two strikes a frame
            // apart.
            prevVolume[v] = volume > 0 ? volume : frames.NoiseOn(c) ? frames.ChannelVolume(c) : 0;
        }
        const int noise = frames.NoiseVolume();
        bool drum = IsStruck(prevNoise, noise, false);
        prevNoise = noise;
        // Takes every digital start of this frame, so that several of them, or one along with
        // struck noise, make a single drum hit.
        for (; nextDigital < digital.size() && digital[nextDigital].Frame == i; ++nextDigital) drum = true;
        if (drum) {
            onsets.Struck.push_back(i);
            onsets.ByVoice[DrumVoice].push_back(i);
        }
    }
    std::sort(onsets.Moves.begin(), onsets.Moves.end());
    return onsets;
}

bool OnRowGrid(std::int32_t frame, const Row& row) {
    return GridTolerancePerRow * Offset(frame, row.Frames, row.Divisor, row.Phase) <= row.Frames;
}

double ShareOnGrid(const std::vector<std::int32_t>& frames, const Row& row) {
    // Also keeps Offset from taking a remainder by zero.
    if (frames.empty() || row.Frames <= 0) return 0.0;
    const auto on = std::count_if(frames.begin(), frames.end(), [&](std::int32_t f) { return OnRowGrid(f, row); });
    return static_cast<double>(on) / static_cast<double>(frames.size());
}

std::pair<std::int32_t, std::int32_t> RowRange(double frameRate) {
    const auto shortest =
        std::max<std::int32_t>(1, static_cast<std::int32_t>(std::ceil(ShortestRowSeconds * frameRate - 1e-9)));
    // At 50 frames a second the range is 3 to 12. At very low rates the floor can reach 0, and the
    // shortest row then serves as the longest too, so the range is not empty.
    const auto longest =
        std::max(shortest, static_cast<std::int32_t>(std::floor(LongestRowSeconds * frameRate + 1e-9)));
    return {shortest, longest};
}

Row FindRow(const RhythmOnsets& onsets, double frameRate) {
    Row row;
    row.Frames = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(UsualRowSeconds * frameRate)));
    if (onsets.Struck.size() < FewestStruckForRow || frameRate > HighestSearchedRate) {
        // The grid starts on the first struck note, so that a song of a few
        // notes keeps at least that one on its lines.
        if (!onsets.Struck.empty()) row.Phase = std::max<std::int32_t>(0, onsets.Struck.front()) % row.Frames;
        row.ShareOfStruck = ShareOnGrid(onsets.Struck, row);
        return row;
    }
    const auto [shortest, longest] = RowRange(frameRate);
    const auto longestSpacing = static_cast<std::int32_t>(std::lround(LongestSpacingSeconds * frameRate));

    struct Rating {
        Row row;
        double rating;
    };
    std::vector<Rating> whole, fractional;
    for (std::int32_t divisor = 1; divisor <= MostDivisorAt(frameRate); ++divisor)
        for (std::int32_t frames = shortest * divisor; frames <= longest * divisor; ++frames) {
            // Skips lengths already covered by a smaller divisor, such as 10/2 after 5/1.
            if (std::gcd(frames, divisor) != 1) continue;
            const auto [phase, on] = BestPhase(onsets.Struck, frames, divisor);
            // The division needs at least one strike, which the early return above ensures.
            const double share = static_cast<double>(on) / static_cast<double>(onsets.Struck.size());
            const double rating = (share + WholeSpacings(onsets, frames, divisor, longestSpacing)) / 2;
            (divisor == 1 ? whole : fractional).push_back({{frames, divisor, phase, share, true}, rating});
        }
    const auto byRating = [](const Rating& a, const Rating& b) { return a.rating < b.rating; };
    // `whole` has an entry here because divisor 1 is always tried and RowRange spans at least one
    // length.
    const double bestWhole = std::max_element(whole.begin(), whole.end(), byRating)->rating;
    // A fraction only where whole frames plainly miss the music's pace.
    std::vector<Rating> candidates = whole;
    if (!fractional.empty()) {
        // If whole frames rate 0.80 at best, a fraction has to reach 0.90. The whole-frame rows
        // then drop out altogether, even the longer ones.
        const Rating& bestFraction = *std::max_element(fractional.begin(), fractional.end(), byRating);
        if (bestFraction.rating >= bestWhole + FractionalRowGain) candidates = fractional;
    }
    const double best = std::max_element(candidates.begin(), candidates.end(), byRating)->rating;
    const Rating* chosen = nullptr;
    // With a best rating of 0.90 the bar is 0.855, so a row of 12 frames at 0.86 wins over one of
    // 6 at 0.90. The best row passes its own bar, so `chosen` is set when the loop ends.
    for (const Rating& rating : candidates)
        if (rating.rating >= RowRatingKept * best && (!chosen || rating.row.Length() > chosen->row.Length()))
            chosen = &rating;
    return chosen->row;
}

Row OneTempoRow(const RhythmOnsets& onsets, double frameRate) {
    const Row found = FindRow(onsets, frameRate);
    // The rhythm's row is returned with its share of all struck notes, drums included; the rows
    // built below carry the share of the tone strikes alone.
    if (found.Found && found.Phase == 0 && found.Length() >= ShortestOneTempoRowSeconds * frameRate - 1e-9 &&
        ShareOnGrid(onsets.ToneStruck, found) >= RhythmRowToneShareKept)
        return found;
    Row row;
    row.Frames = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(UsualRowSeconds * frameRate)));
    const std::vector<std::int32_t>& struck = onsets.ToneStruck;
    // Counts exact hits on lines from frame 0, without the tolerance of OnRowGrid. It divides by
    // the number of strikes, so it may be called only after the check for an empty list.
    const auto shareOn = [&](std::int32_t frames) {
        const auto on = std::count_if(struck.begin(), struck.end(), [&](std::int32_t f) { return f % frames == 0; });
        return static_cast<double>(on) / static_cast<double>(struck.size());
    };
    if (struck.empty()) return row;
    row.ShareOfStruck = shareOn(row.Frames);
    if (frameRate > HighestSearchedRate) return row;
    const auto [shortest, longest] = RowRange(frameRate);
    // At 50 frames a second a found row of 4.8 frames allows up to 9, and one of 8 is held to the
    // range's 12.
    const std::int32_t longestKept =
        found.Found ? std::clamp(static_cast<std::int32_t>(std::floor(OneTempoRowsPerRhythmRow * found.Length() + 1e-9)),
                                 shortest, longest)
                    : longest;
    // Going down from the longest makes the first row that passes the longest one that does.
    for (std::int32_t frames = longestKept; frames >= shortest; --frames)
        if (const double share = shareOn(frames); share >= FrameZeroShareKept) return {frames, 1, 0, share, true};
    return row;
}

Row MostStruckRow(const std::vector<std::int32_t>& struck, double frameRate) {
    Row row;
    // Found doubles as the loop's condition: without strikes or at too high a rate nothing is
    // tried and the default row goes back.
    row.Found = !struck.empty() && frameRate <= HighestSearchedRate;
    const auto [shortest, longest] = RowRange(frameRate);
    for (std::int32_t divisor = 1; divisor <= MostDivisorAt(frameRate) && row.Found; ++divisor)
        for (std::int32_t frames = shortest * divisor; frames <= longest * divisor; ++frames) {
            if (std::gcd(frames, divisor) != 1) continue;
            const auto [phase, on] = BestPhase(struck, frames, divisor);
            const double share = static_cast<double>(on) / static_cast<double>(struck.size());
            // The cross products compare the two lengths without dividing: 24/5 against 5/1 is 24
            // against 25, so 5 frames is the longer. The first candidate replaces the default row,
            // since its best phase holds at least one strike.
            if (share > row.ShareOfStruck ||
                (share == row.ShareOfStruck && frames * row.Divisor > row.Frames * divisor))
                row = {frames, divisor, phase, share, true};
        }
    return row;
}

// Decodes the whole song on each call. A caller that needs the onsets as well finds them once and
// uses the other overload, as SongTiming does.
Row FindRow(const SongRegisters& store, const ConversionSettings& settings) {
    return FindRow(FindRhythmOnsets(store, settings), FrameRateHz(store));
}

}  // namespace velmora
