// What a YM5!/YM6! frame asks of the Atari ST's two MFP timers beside the
// chip (digital drums, SID voices, the sync buzzer, the sine SID): the one
// decoding of those effect bits, for the chip emulator and the drum finder.
#pragma once

#include <array>
#include <cstdint>

namespace velmora {

struct SongRegisters;

enum class TimerEffect : std::uint8_t { None, Sid, DigitalDrum, SineSid, SyncBuzzer };

// YM5! songs run a SID voice on the first timer (register 1 bits 5-4 the
// voice) and a digital drum on the second (register 3 bits 5-4); YM6! songs
// say in bits 7-6 of those registers which effect each runs (00 SID, 01
// drum, 10 sine SID, 11 sync buzzer). Bits 7-5 of registers 6 and 8 pick
// each timer's predivisor, registers 14 and 15 hold its count.
struct EffectSetting {
    TimerEffect Effect = TimerEffect::None;  // None where the voice bits are 00
    int Voice = 0;                           // 0 to 2, voice A to C
    int Predivisor = 0;                      // 4 to 200; 0 means the timer is stopped
    int Count = 256;                         // 1 to 256 (a count of 0 counts 256)
};

// The timers' settings in `frame` (none for kinds other than YM5!/YM6!).
std::array<EffectSetting, 2> FrameEffects(const SongRegisters& song, std::int32_t frame);

// The sample number a digital drum started on `voice` in `frame` plays:
// the voice's volume register holds it.
int DrumSampleNumber(const SongRegisters& song, int voice, std::int32_t frame);

}  // namespace velmora
