#include "convert/SongTiming.h"

#include "convert/ChipPitch.h"
#include "convert/ConversionSettings.h"
#include "convert/RowFinder.h"
#include "convert/TempoMap.h"
#include "song/SongRegisters.h"

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

constexpr std::int32_t MaxDivision = 0x7FFF;
constexpr std::uint32_t MaxTempo = 0xFFFFFF;

}  // namespace

Timing SongTiming(const SongRegisters& store, const ConversionSettings& settings) {
    Timing timing;
    timing.TicksPerFrame = settings.TicksPerFrame;
    if (settings.Timing == TimingMode::Classic) return timing;
    const double rate = FrameRateHz(store);
    const RhythmOnsets onsets = FindRhythmOnsets(store, settings);
    // One tempo writes its sixteenth lines from frame 0, so its row is
    // judged on that grid; the tempo map leads into the row's own phase.
    const Row row = settings.Timing == TimingMode::Rows ? FindRow(onsets, rate) : OneTempoRow(onsets, rate);
    timing.RowFrames = row.Frames;
    timing.RowDivisor = row.Divisor;
    timing.RowPhase = row.Phase;
    timing.ShareOnRow = row.ShareOfStruck;
    timing.FrameRate = rate;
    if (settings.Timing == TimingMode::Rows) {
        MakeTempoMap(onsets, row, store.FrameCount, rate, timing);
        return timing;
    }
    // One tempo, the grid from frame 0: a quarter note is four rows, a frame
    // a whole number of ticks (a row of 4.8 frames takes five times the ticks
    // a frame). Where the division cannot hold that (past 400 frames a second
    // or so) the quarter note spans fewer frames, and only the grid is lost,
    // not the time.
    std::int32_t quarterUnits = 4 * row.Frames, divisor = row.Divisor;
    if (static_cast<std::int64_t>(quarterUnits) * settings.TicksPerFrame > MaxDivision && divisor > 1) {
        quarterUnits = 4 * std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(row.Length())));
        divisor = 1;
        timing.RowFrames = quarterUnits / 4;
        timing.RowDivisor = 1;
        timing.RowPhase = 0;
    }
    timing.TicksPerFrame = settings.TicksPerFrame * divisor;
    quarterUnits = std::min(quarterUnits, MaxDivision / std::max(settings.TicksPerFrame, 1));
    timing.TicksPerQuarter = static_cast<std::uint16_t>(quarterUnits * settings.TicksPerFrame);
    const double microseconds = std::round(quarterUnits * 1e6 / (divisor * rate));
    timing.MicrosecondsPerQuarter = static_cast<std::uint32_t>(std::min<double>(microseconds, MaxTempo));
    return timing;
}

}  // namespace velmora
