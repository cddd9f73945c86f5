// The Atari ST's timer effects that YM5!/YM6! songs keep beside the chip's
// registers (digital drums, SID voices, the sync buzzer, the sine SID), run
// on the chip's own ticks.
#pragma once

#include "frames/TimerEffects.h"
#include "synth/YmChip.h"

#include <array>
#include <cstdint>
#include <span>

namespace velmora {

struct SongRegisters;

// The MFP's input clock: a timer fires every predivisor × count periods of it.
inline constexpr std::uint32_t TimerClockHz = 2457600;

// One timer and what it drives. Time is counted in units of
// 1 / (TimerClockHz × chip clock) seconds, in which a chip tick and a timer
// period are both whole numbers. A fire takes effect on the tick boundary
// at or after it.
struct EffectTimer {
    TimerEffect Effect = TimerEffect::None;
    std::uint8_t Voice = 0;
    std::uint64_t Period = 0;    // between two fires, never shorter than a chip tick
    std::uint32_t TicksLeft = 0;  // until the boundary where the next fire takes effect, at least 1
    std::uint64_t Early = 0;      // how long before that boundary it falls, less than a tick
    // SID: 0 the voice's level, 1 silence; sine SID: 0 to 15 along the sine;
    // digital drum: the sample point sounding.
    std::uint32_t Step = 0;
    std::span<const std::uint8_t> Sample;  // a digital drum's bytes, in the song
};

struct YmChipEffects {
    std::array<EffectTimer, 2> Timers{};
    std::uint64_t ClockHz = 2000000;  // the chip's
    std::uint64_t TickUnits = 0;      // one chip tick in the timers' units
    std::array<float, 256> DrumLevels{};  // a drum byte's output level, 0 to 1
};

// Timers at rest, for the chip's clock (8 Hz or more) and the song's drum
// sample format.
YmChipEffects MakeChipEffects(const SongRegisters& song, std::uint32_t clockHz);

// The timers as `frame` sets them, at that frame's start. A drum plays on to
// its sample's end unless its timer is given another effect; the other
// effects run while their frames ask for them, keeping their phase while
// the same effect goes on on the same voice. A drum whose number has no
// sample, an empty sample or a stopped timer starts nothing.
void StartFrameEffects(YmChipEffects& effects, const SongRegisters& song, std::int32_t frame);

// After a seek to `frame` (and StartFrameEffects for it): a drum started in
// an earlier frame that would still be sounding goes on from where it
// would be.
void ResumeDrums(YmChipEffects& effects, const SongRegisters& song, std::int32_t frame, int frameRate);

// Whether `frame` starts a drum on `channel`: that voice's volume register
// then holds the drum's number, not a volume.
bool StartsDrum(const SongRegisters& song, std::int32_t frame, int channel);

// Ticks until a timer fires next; very large when none runs.
std::uint32_t TicksToNextFire(const YmChipEffects& effects);

// Advances the timers by `ticks`, which must not pass the next fire
// (TicksToNextFire), after the chip has been advanced by as many: a fire
// falls at the end. A sync buzzer's fire restarts the chip's envelope.
void AdvanceEffects(YmChipEffects& effects, YmChip& chip, std::uint32_t ticks);

// The effects laid over the chip's output levels: a SID voice silent in its
// off half, a sine SID's level scaled along the sine, a drum's sample point
// in place of its voice (silent where `silentDrums` has the voice's bit).
void ApplyEffects(const YmChipEffects& effects, std::array<float, 3>& out, std::uint8_t silentDrums);

// Whether any timer runs (ApplyEffects changes nothing otherwise).
inline bool AnyEffect(const YmChipEffects& effects) {
    return effects.Timers[0].Effect != TimerEffect::None || effects.Timers[1].Effect != TimerEffect::None;
}

}  // namespace velmora
