// General MIDI percussion from the chip: its noise, the drums a tone voice
// plays by mixing in noise while its pitch falls, and YM5!/YM6! digital drums.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora {

struct SongRegisters;
struct ConversionSettings;

// General MIDI drum-kit notes that chip drums become (channel index 9).
inline constexpr std::uint8_t GmBassDrum = 36, GmAcousticSnare = 38, GmHandClap = 39,
                              GmElectricSnare = 40, GmClosedHiHat = 42, GmLowTom = 45,
                              GmOpenHiHat = 46, GmHighMidTom = 48, GmCrashCymbal = 49;

// The drum for noise of `noisePeriod` (0 to 31, high pitch first):
//   with a falling tone: 0-11 acoustic snare 38, 12-31 bass drum 36;
//   alone:               0-6 closed hi-hat 42, 7-15 acoustic snare 38,
//                        16-31 electric snare 40.
std::uint8_t DrumNoteForNoise(std::uint8_t noisePeriod, bool fallingTone);

// The drum a digital-drum sample plays as. A song's file says nothing of
// what its samples hold, so the numbers take the kit in the order drums are
// most used: 0 bass drum, 1 snare, 2 closed hi-hat, 3 open hi-hat, 4 crash,
// 5 low tom, 6 high-mid tom, 7 hand clap, then again from 8 on.
std::uint8_t DrumNoteForSample(std::uint8_t sampleNumber);

// The longest a drum note is held, in frames: drums are short notes.
inline constexpr std::int32_t MaxDrumFrames = 4;
// The most frames a chip drum's pitch falls, and the least it falls each
// frame (one semitone: the period grows by at least 1/16).
inline constexpr std::int32_t MaxDrumFallFrames = 4;

struct DrumHit {
    std::int32_t Frame = 0;
    std::int32_t Frames = 1;  // 1 to MaxDrumFrames
    std::uint8_t Note = 0;
    std::uint8_t Volume = 15;  // the chip's 0 to 15
    bool operator==(const DrumHit&) const = default;
};

// Frames of tone voice A, B or C (0 to 2) that sound a drum, not a melody.
struct ToneDrum {
    int Voice = 0;
    std::int32_t FirstFrame = 0;
    std::int32_t FrameCount = 0;
    bool operator==(const ToneDrum&) const = default;
};

// A YM5!/YM6! digital drum starting: the frame, voice A, B or C (0 to 2)
// and the sample's number.
struct DigitalDrumStart {
    std::int32_t Frame = 0;
    int Voice = 0;
    std::uint8_t Sample = 0;
    bool operator==(const DigitalDrumStart&) const = default;
};

struct SongDrums {
    std::vector<DrumHit> Hits;  // in frame order
    std::vector<ToneDrum> ToneDrums;
};

// The digital drums of a YM5!/YM6! song (none for other kinds). YM5! marks a
// start in register 3 (bits 5-4: voice A, B, C); YM6! has two effect slots,
// registers 1 and 3, whose bits 7-6 = 01 mean a digital drum and bits 5-4
// the voice. The voice's volume register holds the sample number (bits 4-0).
std::vector<DigitalDrumStart> FindDigitalDrums(const SongRegisters& store);

// Every drum of the song: a hit where the noise starts to sound (or sounds
// louder again, or changes drum), one where a tone voice mixing noise drops
// its pitch fast for 1 to 4 frames (that voice's frames become a ToneDrum),
// and one for every digital drum. A voice in envelope mode is as loud as the
// envelope is (`settings` give the clock it runs at).
SongDrums FindDrums(const SongRegisters& store, const ConversionSettings& settings);

}  // namespace velmora
