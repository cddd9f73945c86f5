#include "frames/TimerEffects.h"

#include "song/SongRegisters.h"

namespace velmora {
namespace {

constexpr std::uint8_t Ym5Kind = 3, Ym6Kind = 4;

// The MFP's predivisors, picked by a timer's 3-bit control value.
constexpr std::array<int, 8> Predivisors = {0, 4, 10, 16, 50, 64, 100, 200};
constexpr std::array<TimerEffect, 4> Ym6Effects = {TimerEffect::Sid, TimerEffect::DigitalDrum,
                                                   TimerEffect::SineSid, TimerEffect::SyncBuzzer};
// Per timer: the register holding its effect and voice, its predivisor's and its count's.
constexpr std::array<int, 2> CodeRegister = {1, 3}, PredivisorRegister = {6, 8}, CountRegister = {14, 15};

}  // namespace

std::array<EffectSetting, 2> FrameEffects(const SongRegisters& song, std::int32_t frame) {
    std::array<EffectSetting, 2> settings{};
    if (song.FormatKind != Ym5Kind && song.FormatKind != Ym6Kind) return settings;
    for (int timer = 0; timer < 2; ++timer) {
        const std::uint8_t code = song.Registers[CodeRegister[timer]][frame];
        const int voice = code >> 4 & 3;
        if (voice == 0) continue;
        EffectSetting& setting = settings[timer];
        if (song.FormatKind == Ym5Kind)
            setting.Effect = timer == 0 ? TimerEffect::Sid : TimerEffect::DigitalDrum;
        else
            setting.Effect = Ym6Effects[code >> 6];
        setting.Voice = voice - 1;
        setting.Predivisor = Predivisors[song.Registers[PredivisorRegister[timer]][frame] >> 5];
        const int count = song.Registers[CountRegister[timer]][frame];
        setting.Count = count == 0 ? 256 : count;
    }
    return settings;
}

int DrumSampleNumber(const SongRegisters& song, int voice, std::int32_t frame) {
    return song.Registers[8 + voice][frame] & 0x1F;
}

}  // namespace velmora
