#include "synth/YmChipEffects.h"

#include "song/SongRegisters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace velmora {
namespace {

constexpr std::uint32_t Never = std::numeric_limits<std::uint32_t>::max();
// One sine period takes this many fires; the level goes from the voice's
// own down to silence and back, a raised cosine.
constexpr int SineSteps = 16;
const std::array<float, SineSteps> SineLevels = [] {
    std::array<float, SineSteps> levels{};
    for (int k = 0; k < SineSteps; ++k)
        levels[k] = static_cast<float>(0.5 + 0.5 * std::cos(2 * std::numbers::pi * k / SineSteps));
    return levels;
}();

std::uint64_t FirePeriod(const YmChipEffects& effects, const EffectSetting& setting) {
    const std::uint64_t period = static_cast<std::uint64_t>(setting.Predivisor) *
                                 static_cast<std::uint64_t>(setting.Count) * effects.ClockHz;
    // A timer faster than the chip's ticks fires once a tick: what the chip
    // can show of it, and never more than one fire per step.
    return std::max(period, effects.TickUnits);
}

// The next fire `units` from the present tick boundary.
void FireIn(EffectTimer& timer, std::uint64_t units, std::uint64_t tickUnits) {
    const std::uint64_t ticks = (units + tickUnits - 1) / tickUnits;
    timer.TicksLeft = static_cast<std::uint32_t>(ticks);
    timer.Early = ticks * tickUnits - units;
}

bool IsDrumStart(const SongRegisters& song, const EffectSetting& setting, std::int32_t frame) {
    if (setting.Effect != TimerEffect::DigitalDrum || setting.Predivisor == 0) return false;
    const auto number = static_cast<std::size_t>(DrumSampleNumber(song, setting.Voice, frame));
    return number < song.DrumSamples.size() && !song.DrumSamples[number].empty();
}

}  // namespace

YmChipEffects MakeChipEffects(const SongRegisters& song, std::uint32_t clockHz) {
    YmChipEffects effects;
    effects.ClockHz = std::max<std::uint64_t>(clockHz, 8);
    effects.TickUnits = 8ull * TimerClockHz;
    for (int b = 0; b < 256; ++b) {
        switch (song.DrumFormat) {
        case DrumSampleFormat::FourBit: effects.DrumLevels[b] = VolumeLevel(b & 0x0F); break;
        case DrumSampleFormat::Signed8: effects.DrumLevels[b] = static_cast<float>(b ^ 0x80) / 255.0f; break;
        case DrumSampleFormat::Unsigned8: effects.DrumLevels[b] = static_cast<float>(b) / 255.0f; break;
        }
    }
    return effects;
}

void StartFrameEffects(YmChipEffects& effects, const SongRegisters& song, std::int32_t frame) {
    const auto settings = FrameEffects(song, frame);
    for (int t = 0; t < 2; ++t) {
        EffectTimer& timer = effects.Timers[t];
        const EffectSetting& setting = settings[t];
        if (setting.Effect == TimerEffect::None) {
            // A drum is struck once and plays to its end.
            if (timer.Effect != TimerEffect::DigitalDrum) timer.Effect = TimerEffect::None;
            continue;
        }
        if (setting.Predivisor == 0) {
            timer.Effect = TimerEffect::None;
            continue;
        }
        const std::uint64_t period = FirePeriod(effects, setting);
        if (setting.Effect == TimerEffect::DigitalDrum) {
            timer.Effect = TimerEffect::None;
            if (!IsDrumStart(song, setting, frame)) continue;
            timer.Sample = song.DrumSamples[DrumSampleNumber(song, setting.Voice, frame)];
        } else if (timer.Effect == setting.Effect && timer.Voice == setting.Voice) {
            // Going on: a new count takes over from the next fire at the latest.
            const std::uint64_t left = timer.TicksLeft * effects.TickUnits - timer.Early;
            if (left > period) FireIn(timer, period, effects.TickUnits);
            timer.Period = period;
            continue;
        }
        timer.Effect = setting.Effect;
        timer.Voice = static_cast<std::uint8_t>(setting.Voice);
        timer.Period = period;
        FireIn(timer, period, effects.TickUnits);
        timer.Step = 0;
    }
}

void ResumeDrums(YmChipEffects& effects, const SongRegisters& song, std::int32_t frame, int frameRate) {
    if (song.DrumSamples.empty() || frame <= 0) return;
    std::size_t longest = 0;
    for (const auto& sample : song.DrumSamples) longest = std::max(longest, sample.size());
    // No drum lasts longer than its longest sample at the slowest timer.
    const double unitsPerFrame = static_cast<double>(TimerClockHz) * static_cast<double>(effects.ClockHz) /
                                 std::max(frameRate, 1);
    const double longestUnits = static_cast<double>(longest) * 200.0 * 256.0 * static_cast<double>(effects.ClockHz);
    const auto now = FrameEffects(song, frame);
    for (int t = 0; t < 2; ++t) {
        if (now[t].Effect != TimerEffect::None) continue;  // this frame sets the timer itself
        for (std::int32_t f = frame - 1; f >= 0 && (frame - f - 1) * unitsPerFrame <= longestUnits; --f) {
            const EffectSetting setting = FrameEffects(song, f)[t];
            if (setting.Effect == TimerEffect::None) continue;
            // The timer's last setting before the seek: a drum, or nothing to resume.
            if (!IsDrumStart(song, setting, f)) break;
            const auto& sample = song.DrumSamples[DrumSampleNumber(song, setting.Voice, f)];
            const double period = static_cast<double>(FirePeriod(effects, setting));
            const double elapsed = (frame - f) * unitsPerFrame;
            const double fires = std::floor(elapsed / period);
            if (fires >= static_cast<double>(sample.size())) break;
            EffectTimer& timer = effects.Timers[t];
            timer.Effect = TimerEffect::DigitalDrum;
            timer.Voice = static_cast<std::uint8_t>(setting.Voice);
            timer.Period = static_cast<std::uint64_t>(period);
            FireIn(timer,
                   std::clamp<std::uint64_t>(static_cast<std::uint64_t>((fires + 1) * period - elapsed), 1, timer.Period),
                   effects.TickUnits);
            timer.Step = static_cast<std::uint32_t>(fires);
            timer.Sample = sample;
            break;
        }
    }
}

bool StartsDrum(const SongRegisters& song, std::int32_t frame, int channel) {
    for (const EffectSetting& setting : FrameEffects(song, frame))
        if (setting.Effect == TimerEffect::DigitalDrum && setting.Voice == channel) return true;
    return false;
}

std::uint32_t TicksToNextFire(const YmChipEffects& effects) {
    std::uint32_t n = Never;
    for (const EffectTimer& timer : effects.Timers)
        if (timer.Effect != TimerEffect::None) n = std::min(n, timer.TicksLeft);
    return n;
}

void AdvanceEffects(YmChipEffects& effects, YmChip& chip, std::uint32_t ticks) {
    for (EffectTimer& timer : effects.Timers) {
        if (timer.Effect == TimerEffect::None) continue;
        if (ticks < timer.TicksLeft) {
            timer.TicksLeft -= ticks;
            continue;
        }
        // One fire when the caller keeps to the next one; counted all the
        // same, so that no input can make this loop.
        const std::uint64_t past = timer.Early + static_cast<std::uint64_t>(ticks - timer.TicksLeft) * effects.TickUnits;
        const std::uint64_t fires = 1 + past / timer.Period;
        FireIn(timer, timer.Period - past % timer.Period, effects.TickUnits);
        switch (timer.Effect) {
        case TimerEffect::Sid: timer.Step ^= static_cast<std::uint32_t>(fires & 1); break;
        case TimerEffect::SineSid: timer.Step = static_cast<std::uint32_t>((timer.Step + fires) % SineSteps); break;
        case TimerEffect::DigitalDrum:
            if (fires >= timer.Sample.size() - timer.Step) {
                timer.Effect = TimerEffect::None;
            } else {
                timer.Step += static_cast<std::uint32_t>(fires);
            }
            break;
        case TimerEffect::SyncBuzzer: WriteChipRegister(chip, 13, chip.Registers[13]); break;
        case TimerEffect::None: break;
        }
    }
}

void ApplyEffects(const YmChipEffects& effects, std::array<float, 3>& out, std::uint8_t silentDrums) {
    for (const EffectTimer& timer : effects.Timers) {
        if (timer.Effect == TimerEffect::Sid && timer.Step != 0) out[timer.Voice] = 0;
        if (timer.Effect == TimerEffect::SineSid) out[timer.Voice] *= SineLevels[timer.Step];
    }
    // A drum replaces whatever else its voice does.
    for (const EffectTimer& timer : effects.Timers)
        if (timer.Effect == TimerEffect::DigitalDrum)
            out[timer.Voice] = (silentDrums >> timer.Voice & 1) != 0 ? 0.0f : effects.DrumLevels[timer.Sample[timer.Step]];
}

}  // namespace velmora
