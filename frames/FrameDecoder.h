// A song's registers decoded frame by frame into what each voice of the chip
// does: its period, its loudness, its mixer switches, the envelope's state,
// and whether it is struck. Every converter reads frames through this.
#pragma once

#include "frames/EnvelopeShape.h"
#include "frames/EnvelopeState.h"

#include <array>
#include <cstdint>

namespace velmora {

struct SongRegisters;

inline constexpr int ToneVoiceCount = 3;
// Set in a volume register: the envelope is the channel's volume.
inline constexpr std::uint8_t EnvelopeMode = 0x10;
// A rise of this many volume steps is heard as the voice struck again.
inline constexpr int ReattackSteps = 4;

// The chip's output has 32 levels 1.5 dB apart (0 is silent); a fixed
// volume n (1 to 15) uses level 2n + 1, so each of its steps is 3 dB.
constexpr int LevelOfVolume(int volume) { return volume == 0 ? 0 : 2 * volume + 1; }
// The nearest volume, rounding up between two; any sound is at least 1.
constexpr int VolumeOfLevel(int level) { return level == 0 ? 0 : level < 2 ? 1 : level / 2; }

// The one rule for a struck note: a voice that sounds now is struck when it
// was silent, when its volume rose by ReattackSteps or more, or when a
// one-shot envelope that is its volume restarted (a repeating envelope
// rewritten every frame buzzes on as one note).
constexpr bool IsStruck(int previousVolume, int volume, bool oneShotRestart) {
    return volume > 0 && (previousVolume == 0 || volume >= previousVolume + ReattackSteps || oneShotRestart);
}

class FrameDecoder {
public:
    FrameDecoder(const SongRegisters& song, double clockHz, double frameRate);

    // Decodes frame `frame`; call for the frames in order from 0.
    void Enter(std::int32_t frame);
    std::int32_t Frame() const { return frame_; }

    const EnvelopeState& Envelope() const { return envelope_; }

    // Tone voice v (0 to 2): the 12 bits of its period, its volume
    // register's low 4 bits, and its switches.
    std::uint16_t TonePeriod(int v) const;
    std::uint8_t FixedLevel(int v) const;
    bool InEnvelopeMode(int v) const;
    bool ToneOn(int v) const;   // the mixer lets its tone through
    bool NoiseOn(int v) const;  // the mixer lets the noise through on it
    std::uint8_t NoisePeriod() const;  // 5 bits

    // How loud channel v is, 0 to 15: its fixed level, or in envelope mode
    // 15 while the envelope's level is above 0 and 0 otherwise.
    int ChannelVolume(int v) const;
    // The volume of its tone as heard: 0 unless the tone is on with a
    // period above 0.
    int ToneVolume(int v) const;
    // How loud channel v and its tone are on the chip's 32 levels: its
    // volume's level, or in envelope mode the envelope's level over the frame.
    int ChannelLevel(int v) const;
    int ToneLevel(int v) const;
    // A one-shot envelope that is channel v's volume restarted this frame.
    bool OneShotRestart(int v) const;
    // The loudest channel that mixes in the noise; 0 when it is not heard.
    int NoiseVolume() const;

private:
    const SongRegisters& song_;
    EnvelopeState envelope_;
    std::int32_t frame_ = -1;
};

}  // namespace velmora
