#include "frames/FrameDecoder.h"

#include "song/SongRegisters.h"

#include <algorithm>

namespace velmora {

FrameDecoder::FrameDecoder(const SongRegisters& song, double clockHz, double frameRate)
    : song_(song), envelope_(clockHz, frameRate) {}

void FrameDecoder::Enter(std::int32_t frame) {
    frame_ = frame;
    envelope_.Enter(song_, frame);
}

std::uint16_t FrameDecoder::TonePeriod(int v) const {
    return static_cast<std::uint16_t>(song_.Registers[2 * v][frame_] | (song_.Registers[2 * v + 1][frame_] & 0x0F) << 8);
}

std::uint8_t FrameDecoder::FixedLevel(int v) const { return song_.Registers[8 + v][frame_] & 0x0F; }

bool FrameDecoder::InEnvelopeMode(int v) const { return (song_.Registers[8 + v][frame_] & EnvelopeMode) != 0; }

// A clear mixer bit lets the tone (bits 0-2) or the noise (bits 3-5) through.
bool FrameDecoder::ToneOn(int v) const { return (song_.Registers[7][frame_] >> v & 1) == 0; }

bool FrameDecoder::NoiseOn(int v) const { return (song_.Registers[7][frame_] >> (3 + v) & 1) == 0; }

std::uint8_t FrameDecoder::NoisePeriod() const { return song_.Registers[6][frame_] & 0x1F; }

int FrameDecoder::ChannelVolume(int v) const {
    if (InEnvelopeMode(v)) return envelope_.Sounding() ? 15 : 0;
    return FixedLevel(v);
}

int FrameDecoder::ToneVolume(int v) const { return ToneOn(v) && TonePeriod(v) != 0 ? ChannelVolume(v) : 0; }

int FrameDecoder::ChannelLevel(int v) const {
    return InEnvelopeMode(v) ? envelope_.Level() : LevelOfVolume(FixedLevel(v));
}

int FrameDecoder::ToneLevel(int v) const { return ToneOn(v) && TonePeriod(v) != 0 ? ChannelLevel(v) : 0; }

bool FrameDecoder::OneShotRestart(int v) const {
    return InEnvelopeMode(v) && envelope_.Restarted() && !envelope_.Repeating();
}

int FrameDecoder::NoiseVolume() const {
    int loudest = 0;
    for (int v = 0; v < ToneVoiceCount; ++v)
        if (NoiseOn(v)) loudest = std::max(loudest, ChannelVolume(v));
    return loudest;
}

}  // namespace velmora
