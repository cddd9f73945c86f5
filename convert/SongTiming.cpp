#include "convert/SongTiming.h"

#include "convert/ChipPitch.h"
#include "convert/ConversionSettings.h"
#include "frames/FrameDecoder.h"
#include "song/SongRegisters.h"

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

constexpr double ShortestRow = 0.060, LongestRow = 0.250, UsualRow = 0.120;  // seconds
constexpr double ShareOnGrid = 0.8;
constexpr std::int32_t MaxDivision = 0x7FFF;
constexpr std::uint32_t MaxTempo = 0xFFFFFF;

double ShareOnGridOf(const std::vector<std::int32_t>& struck, std::int32_t row) {
    const auto on = std::count_if(struck.begin(), struck.end(), [&](std::int32_t f) { return f % row == 0; });
    return static_cast<double>(on) / static_cast<double>(struck.size());
}

}  // namespace

std::vector<std::int32_t> StruckFrames(const SongRegisters& store, const ConversionSettings& settings) {
    std::vector<std::int32_t> struck;
    FrameDecoder frames(store, ChipClockHz(store, settings), FrameRateHz(store));
    std::array<int, ToneVoiceCount> prevVolume{};
    for (std::int32_t i = 0; i < store.FrameCount; ++i) {
        frames.Enter(i);
        for (int c = 0; c < ToneVoiceCount; ++c) {
            const int volume = frames.ToneVolume(c);
            if (IsStruck(prevVolume[c], volume, frames.OneShotRestart(c))) struck.push_back(i);
            prevVolume[c] = volume;
        }
    }
    return struck;
}

void FindRow(const SongRegisters& store, const ConversionSettings& settings, Timing& timing) {
    const double rate = FrameRateHz(store);
    const std::vector<std::int32_t> struck = StruckFrames(store, settings);
    const auto shortest = static_cast<std::int32_t>(std::ceil(ShortestRow * rate - 1e-9));
    const auto longest = static_cast<std::int32_t>(std::floor(LongestRow * rate + 1e-9));
    if (!struck.empty()) {
        for (std::int32_t row = longest; row >= std::max(shortest, 1); --row) {
            const double share = ShareOnGridOf(struck, row);
            if (share >= ShareOnGrid) {
                timing.RowFrames = row;
                timing.ShareOnRow = share;
                return;
            }
        }
    }
    timing.RowFrames = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(UsualRow * rate)));
    timing.ShareOnRow = struck.empty() ? 0.0 : ShareOnGridOf(struck, timing.RowFrames);
}

Timing SongTiming(const SongRegisters& store, const ConversionSettings& settings) {
    Timing timing;
    timing.TicksPerFrame = settings.TicksPerFrame;
    if (settings.Timing == TimingMode::Classic) return timing;
    FindRow(store, settings, timing);
    // A quarter note is four rows. Past 400 frames a second or so the
    // division cannot hold four rows of ticks; the quarter note then spans
    // fewer frames, and only the grid is lost, not the time.
    const std::int32_t quarterFrames =
        std::min(4 * timing.RowFrames, MaxDivision / std::max(timing.TicksPerFrame, 1));
    timing.TicksPerQuarter = static_cast<std::uint16_t>(quarterFrames * timing.TicksPerFrame);
    const double microseconds = std::round(quarterFrames * 1e6 / FrameRateHz(store));
    timing.MicrosecondsPerQuarter = static_cast<std::uint32_t>(std::min<double>(microseconds, MaxTempo));
    return timing;
}

}  // namespace velmora
