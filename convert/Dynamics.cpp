#include "convert/Dynamics.h"

#include "convert/ChipPitch.h"
#include "convert/ConversionSettings.h"
#include "convert/VelocityTable.h"
#include "frames/FrameDecoder.h"
#include "song/SongRegisters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace velmora {
namespace {

constexpr double ChipDecibelsPerLevel = 1.5;
// General MIDI's curve for controllers 7 and 11: 40·log10(value / 127) dB.
constexpr double ExpressionDecibelsPerDecade = 40.0;

const std::array<std::uint8_t, EnvelopeTopLevel + 1> ExpressionTable = [] {
    std::array<std::uint8_t, EnvelopeTopLevel + 1> table{};
    for (int below = 0; below <= EnvelopeTopLevel; ++below) {
        const double value =
            FullExpression * std::pow(10.0, -ChipDecibelsPerLevel * below / ExpressionDecibelsPerDecade);
        table[below] = static_cast<std::uint8_t>(std::clamp<long>(std::lround(value), 1, FullExpression));
    }
    return table;
}();

// Each frame's level for one voice, 0 to 31.
using Levels = std::vector<std::uint8_t>;

template <typename LevelOfFrame>
Levels LevelsOf(const SongRegisters& store, const ConversionSettings& settings, LevelOfFrame levelOf) {
    Levels levels(static_cast<std::size_t>(std::max(store.FrameCount, 0)));
    FrameDecoder frame(store, ChipClockHz(store, settings), FrameRateHz(store));
    for (std::int32_t i = 0; i < store.FrameCount; ++i) {
        frame.Enter(i);
        levels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(levelOf(frame));
    }
    return levels;
}

// The frames of `note` that the song has.
std::pair<std::size_t, std::size_t> FramesOf(const Note& note, const Levels& levels) {
    const auto from = static_cast<std::size_t>(std::max(note.Start, 0));
    const auto to = static_cast<std::size_t>(std::clamp<std::int64_t>(std::int64_t{note.Start} + note.Length, 0,
                                                                       static_cast<std::int64_t>(levels.size())));
    return {std::min(from, to), to};
}

int LoudestLevel(const Note& note, const Levels& levels) {
    const auto [from, to] = FramesOf(note, levels);
    return from < to ? *std::max_element(levels.begin() + static_cast<std::ptrdiff_t>(from),
                                         levels.begin() + static_cast<std::ptrdiff_t>(to))
                     : 0;
}

// Velocity from the loudest frame, then a point wherever the expression
// changes; a note the chip never sounds keeps what the converter gave it.
void FollowLevels(Note& note, const Levels& levels) {
    note.Expression.clear();
    const int loudest = LoudestLevel(note, levels);
    if (loudest == 0) return;
    note.Velocity = std::max<std::uint8_t>(1, VelocityTable[static_cast<std::size_t>(VolumeOfLevel(loudest))]);
    const auto [from, to] = FramesOf(note, levels);
    std::uint8_t current = FullExpression;
    for (std::size_t f = from; f < to; ++f) {
        const std::uint8_t value = levels[f] == 0 ? 0 : ExpressionBelowLoudest(loudest - levels[f]);
        if (value == current) continue;
        note.Expression.push_back({static_cast<std::int32_t>(f), value});
        current = value;
    }
}

}  // namespace

std::uint8_t ExpressionBelowLoudest(int levelsBelow) {
    return ExpressionTable[static_cast<std::size_t>(std::clamp(levelsBelow, 0, EnvelopeTopLevel))];
}

void ApplyDynamics(NoteModel& model, const SongRegisters& store, const ConversionSettings& settings) {
    for (Voice& voice : model.Voices) {
        if (voice.Notes.empty()) continue;
        switch (voice.Kind) {
        case VoiceKind::ToneA:
        case VoiceKind::ToneB:
        case VoiceKind::ToneC: {
            const int channel = static_cast<int>(voice.Kind);
            const Levels levels =
                LevelsOf(store, settings, [&](const FrameDecoder& frame) { return frame.ToneLevel(channel); });
            for (Note& note : voice.Notes) FollowLevels(note, levels);
            break;
        }
        case VoiceKind::Noise: {
            // General MIDI drum hits have the velocity of their loudest frame already.
            if (settings.Drums == DrumsMode::Gm) break;
            // The noise as its own track follows the loudest channel that mixes it in.
            const Levels levels = LevelsOf(store, settings, [](const FrameDecoder& frame) {
                int loudest = 0;
                for (int v = 0; v < ToneVoiceCount; ++v)
                    if (frame.NoiseOn(v)) loudest = std::max(loudest, frame.ChannelLevel(v));
                return loudest;
            });
            for (Note& note : voice.Notes) FollowLevels(note, levels);
            break;
        }
        case VoiceKind::EnvelopeBass:
            // A buzzing envelope is at its full level throughout.
            break;
        }
    }
}

}  // namespace velmora
