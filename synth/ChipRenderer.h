// Plays a loaded song through the chip emulator: PCM pulled in blocks from
// any frame on, as the WAV writer and the window's preview need it.
#pragma once

#include "synth/PcmSource.h"
#include "synth/YmChip.h"
#include "synth/YmChipEffects.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace velmora {

struct SongRegisters;

// The fastest clock the chip is emulated at, as `--clock` allows: a song
// that declares more (no real one does; the YM2149 runs at 1 to 2 MHz)
// plays as at this one, so that the work per second of sound stays bounded.
inline constexpr std::uint32_t MaxChipClockHz = 10000000;

// The clock a song is played at: its own, from 8 Hz to MaxChipClockHz.
std::uint32_t PlayedClockHz(const SongRegisters& song);

// The song's registers go to the chip at the start of each frame (the song's
// own clock and frame rate); the chip's output is averaged (with triangular
// weights) over spans of half an output sample, low-pass filtered down to
// the output rate, and freed of its DC offset. Mono sums the three voices as the Atari ST does;
// stereo puts voice A left, B in the centre and C right. The digital drums
// and timer effects of YM5!/YM6! songs play as their registers start them
// (synth/YmChipEffects.h).
//
// The song must outlive the renderer and stay unchanged while it plays.
// Memory does not grow with the song: nothing is rendered ahead.
class ChipRenderer final : public PcmSource {
public:
    // `channels` is 1 or 2; `sampleRate` from 8000 to 192000 Hz.
    ChipRenderer(const SongRegisters& song, int sampleRate, int channels);

    int SampleRate() const override { return sampleRate_; }
    int Channels() const override { return channels_; }
    // The song's frames at its frame rate.
    std::int64_t Length() const override { return length_; }
    std::int64_t Position() const override { return position_; }
    // The chip is set up as the song has it at `frame`, the envelope where
    // it would be; the tone phases start afresh.
    void Seek(std::int32_t frame) override;
    double FrameAt(std::int64_t sample) const override;
    std::size_t Render(std::span<float> out) override;
    using PcmSource::Render;

    // Off only for measuring the chip's raw levels.
    void SetDcRemoval(bool on) { removeDc_ = on; }

    // Which voices sound, one bit each in the order of the conversion's
    // voices: tone A, B, C, envelope bass, noise (all by default). A tone
    // voice is its channel's tone while the channel is not in envelope mode,
    // the envelope bass any channel's in it, the noise every channel's noise;
    // a digital drum belongs to its channel's tone voice. Takes effect from
    // the next song frame on.
    void SetVoiceMask(std::uint8_t mask) { voiceMask_ = mask; }
    std::uint8_t VoiceMask() const { return voiceMask_; }

private:
    void ApplyFrame(std::int32_t frame);
    // Register `reg` during `frame` as the chip gets it: with the silenced
    // voices taken out.
    std::uint8_t Register(int reg, std::int32_t frame) const;
    std::int64_t FrameStartSub(std::int64_t frame) const;
    void RenderSub(std::array<float, 2>& sum);
    // A half-sample where the level changes or a frame starts.
    void RenderChangingSub(std::array<float, 2>& sum);
    void Flush();
    void Listen();
    void Reset();

    const SongRegisters& song_;
    int sampleRate_;
    int channels_;
    std::int64_t length_;
    double ticksPerSub_;
    double subsPerTick_;
    double halfSubsPerTick_;
    double halfSpan_;  // half a half-sample, in ticks
    std::array<std::array<float, 3>, 2> weights_{};

    YmChip chip_;
    YmChipEffects effects_;
    std::uint8_t silentDrums_ = 0;  // channels whose drums the voice mask silences
    std::array<float, 2> level_{};  // the mixed output at the chip's present tick
    double tickFraction_ = 0;       // how much of the present tick is already taken
    std::uint32_t pendingTicks_ = 0;  // passed, not yet handed to the chip
    std::uint32_t untilChange_ = 0;   // ticks from the chip's state to its next change
    std::array<double, 2> rising_{};  // the next half-sample's share of this one
    std::int64_t position_ = 0;
    std::int64_t sub_ = 0;
    std::int32_t frame_ = 0;
    std::int64_t nextFrameSub_ = 0;

    // Half-band low-pass over the half-samples: per channel the last ones of
    // the block before, then those of the block being filtered, the even
    // and the odd ones apart.
    std::vector<float> taps_;
    std::array<std::vector<float>, 2> evenHistory_, oddHistory_;
    std::vector<float> filtered_;
    bool primed_ = false;
    bool removeDc_ = true;
    std::uint8_t voiceMask_ = 0x1F;
    float dcFactor_;
    std::array<float, 2> dcIn_{}, dcOut_{};
};

}  // namespace velmora
