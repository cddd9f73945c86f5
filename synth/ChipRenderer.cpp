#include "synth/ChipRenderer.h"

#include "song/SongRegisters.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace velmora {
namespace {

// Odd-numbered coefficients of a half-band low-pass (the even ones are zero
// but the centre's 1/2): pass to 0.227, stop from 0.273 of the half-sample
// rate at about -60 dB. Kaiser-windowed sinc.
constexpr int HalfBandPairs = 20;  // a multiple of 4
constexpr double KaiserBeta = 6.0;
constexpr double DcCutoffHz = 10.0;

double BesselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

std::vector<float> HalfBandTaps() {
    const int half = 2 * HalfBandPairs - 1;  // the outermost odd offset
    std::vector<double> taps(HalfBandPairs);
    double sum = 0;
    for (int i = 0; i < HalfBandPairs; ++i) {
        const int k = 2 * i + 1;
        const double ratio = static_cast<double>(k) / (half + 1);
        const double window = BesselI0(KaiserBeta * std::sqrt(1 - ratio * ratio)) / BesselI0(KaiserBeta);
        taps[i] = std::sin(std::numbers::pi * k / 2) / (std::numbers::pi * k) * window;
        sum += 2 * taps[i];
    }
    // Unity gain at DC: the centre's 1/2 plus the pairs.
    std::vector<float> out(HalfBandPairs);
    for (int i = 0; i < HalfBandPairs; ++i) out[i] = static_cast<float>(taps[i] * 0.5 / sum);
    return out;
}

constexpr int HistoryPairs = 2 * HalfBandPairs;  // the filter spans 4 * pairs - 1 half-samples
constexpr std::size_t BlockLength = 256;          // output samples filtered at a time

}  // namespace

std::uint32_t PlayedClockHz(const SongRegisters& song) {
    return std::clamp<std::uint32_t>(song.ClockHz, 8, MaxChipClockHz);
}

ChipRenderer::ChipRenderer(const SongRegisters& song, int sampleRate, int channels)
    : song_(song), sampleRate_(sampleRate), channels_(channels), effects_(MakeChipEffects(song, PlayedClockHz(song))),
      taps_(HalfBandTaps()) {
    if (channels != 1 && channels != 2) throw std::invalid_argument("ChipRenderer: 1 or 2 channels");
    if (sampleRate < 8000 || sampleRate > 192000) throw std::invalid_argument("ChipRenderer: sample rate out of range");
    const std::int64_t frameRate = std::max<std::int64_t>(song.FrameRate, 1);
    length_ = (static_cast<std::int64_t>(std::max(song.FrameCount, 0)) * sampleRate + frameRate / 2) / frameRate;
    ticksPerSub_ = PlayedClockHz(song) / 8.0 / (2.0 * sampleRate);
    subsPerTick_ = 1 / ticksPerSub_;
    halfSubsPerTick_ = 0.5 / ticksPerSub_;
    halfSpan_ = 0.5 * ticksPerSub_;
    // A mix from 0 to 1 swings by up to 1.18 once filtered (the low-pass
    // overshoots a full step by 9 % either way, and the DC filter centres
    // it); scaled to stay within -1..1.
    constexpr float Headroom = 0.85f;
    if (channels == 1) {
        weights_[0] = {Headroom / 3, Headroom / 3, Headroom / 3};
    } else {
        weights_[0] = {Headroom * 2 / 3, Headroom / 3, 0};
        weights_[1] = {0, Headroom / 3, Headroom * 2 / 3};
    }
    dcFactor_ = static_cast<float>(std::exp(-2 * std::numbers::pi * DcCutoffHz / sampleRate));
    for (auto& h : evenHistory_) h.assign(HistoryPairs + BlockLength, 0.0f);
    for (auto& h : oddHistory_) h.assign(HistoryPairs + BlockLength, 0.0f);
    filtered_.assign(BlockLength, 0.0f);
    Seek(0);
}

std::int64_t ChipRenderer::FrameStartSub(std::int64_t frame) const {
    const std::int64_t frameRate = std::max<std::int64_t>(song_.FrameRate, 1);
    return (frame * 2 * sampleRate_ + frameRate - 1) / frameRate;
}

std::uint8_t ChipRenderer::Register(int reg, std::int32_t frame) const {
    // Where a drum starts, its voice's volume register holds the drum's number.
    if (reg >= 8 && reg <= 10 && StartsDrum(song_, frame, reg - 8)) return 0;
    const std::uint8_t value = song_.Registers[reg][frame];
    if (voiceMask_ == 0x1F || (reg != 7 && (reg < 8 || reg > 10))) return value;
    const std::uint8_t mixer = song_.Registers[7][frame];
    std::uint8_t masked = mixer;
    std::uint8_t silent = 0;  // channels left with nothing to play
    for (int c = 0; c < 3; ++c) {
        const bool envelope = (song_.Registers[8 + c][frame] & 0x10) != 0;
        const bool toneMuted = (voiceMask_ & (envelope ? 0x08 : 1 << c)) == 0;
        const bool noiseMuted = (voiceMask_ & 0x10) == 0;
        const bool tone = (mixer & (1 << c)) == 0;
        const bool noise = (mixer & (8 << c)) == 0;
        if (toneMuted) masked |= static_cast<std::uint8_t>(1 << c);
        if (noiseMuted) masked |= static_cast<std::uint8_t>(8 << c);
        // With tone and noise both off the chip puts out the level itself
        // (how samples and pure envelopes are played): that belongs to the
        // channel's tone voice, and is what muting the last part would leave.
        if ((!tone && !noise && toneMuted) || ((tone || noise) && (!tone || toneMuted) && (!noise || noiseMuted)))
            silent |= static_cast<std::uint8_t>(1 << c);
    }
    if (reg == 7) return masked;
    return (silent & (1 << (reg - 8))) != 0 ? 0 : value;
}

void ChipRenderer::ApplyFrame(std::int32_t frame) {
    for (int r = 0; r < 13; ++r) WriteChipRegister(chip_, r, Register(r, frame));
    // 255 in register 13 means "not written this frame": the envelope runs on.
    if (song_.Registers[13][frame] != 0xFF) WriteChipRegister(chip_, 13, song_.Registers[13][frame]);
    StartFrameEffects(effects_, song_, frame);
    silentDrums_ = static_cast<std::uint8_t>(~voiceMask_ & 0x07);
}

double ChipRenderer::FrameAt(std::int64_t sample) const {
    return static_cast<double>(sample) * std::max<int>(song_.FrameRate, 1) / sampleRate_;
}

void ChipRenderer::Seek(std::int32_t frame) {
    frame = std::clamp(frame, 0, std::max(song_.FrameCount - 1, 0));
    chip_ = YmChip{};
    if (song_.FrameCount > 0) {
        // The envelope's phase is what it would be had the song played from
        // its last write of register 13.
        std::int32_t written = frame;
        while (written > 0 && song_.Registers[13][written] == 0xFF) --written;
        if (song_.Registers[13][written] != 0xFF) {
            WriteChipRegister(chip_, 13, song_.Registers[13][written]);
            const double ticksPerFrame = PlayedClockHz(song_) / 8.0 / std::max<int>(song_.FrameRate, 1);
            for (std::int32_t f = written; f < frame; ++f) {
                WriteChipRegister(chip_, 11, song_.Registers[11][f]);
                WriteChipRegister(chip_, 12, song_.Registers[12][f]);
                const auto from = static_cast<std::uint64_t>((f - written) * ticksPerFrame);
                const auto to = static_cast<std::uint64_t>((f + 1 - written) * ticksPerFrame);
                AdvanceEnvelope(chip_, to - from);
            }
        }
        for (int r = 0; r < 13; ++r) WriteChipRegister(chip_, r, Register(r, frame));
    }
    effects_.Timers = {};
    if (song_.FrameCount > 0) {
        StartFrameEffects(effects_, song_, frame);
        ResumeDrums(effects_, song_, frame, song_.FrameRate);
    }
    silentDrums_ = static_cast<std::uint8_t>(~voiceMask_ & 0x07);
    frame_ = frame;
    sub_ = FrameStartSub(frame);
    position_ = sub_ / 2;
    sub_ = 2 * position_;
    nextFrameSub_ = FrameStartSub(static_cast<std::int64_t>(frame) + 1);
    Reset();
}

void ChipRenderer::Reset() {
    tickFraction_ = 0;
    pendingTicks_ = 0;
    Listen();
    // The first half-sample's rising half: as if the level had always been there.
    rising_ = {0.5 * level_[0] * ticksPerSub_, 0.5 * level_[1] * ticksPerSub_};
    primed_ = false;
    dcIn_ = {};
    dcOut_ = {};
}

void ChipRenderer::Flush() {
    // The pending ticks end at the next change at the latest: one step.
    AdvanceChip(chip_, pendingTicks_);
    if (AnyEffect(effects_)) [[unlikely]] AdvanceEffects(effects_, chip_, pendingTicks_);
    pendingTicks_ = 0;
}

void ChipRenderer::Listen() {
    untilChange_ = TicksToNextChange(chip_);
    auto out = ChipOutput(chip_);
    if (AnyEffect(effects_)) [[unlikely]] {
        untilChange_ = std::min(untilChange_, TicksToNextFire(effects_));
        ApplyEffects(effects_, out, silentDrums_);
    }
    for (int c = 0; c < 2; ++c)
        level_[c] = weights_[c][0] * out[0] + weights_[c][1] * out[1] + weights_[c][2] * out[2];
}

// One half-sample: the chip's output weighted by a triangle two half-samples
// wide, centred on the half-sample's start. The triangle's rising half falls
// in the half-sample before, its falling half in this one; against aliasing
// it does twice what a plain average does. The chip is only stepped where
// its output changes; the ticks between are counted and handed over in one go.
void ChipRenderer::RenderSub(std::array<float, 2>& sum) {
    const double end = tickFraction_ + ticksPerSub_;
    if (sub_ >= nextFrameSub_ || end >= untilChange_) [[unlikely]] {
        RenderChangingSub(sum);
        return;
    }
    // The level holds through the whole half-sample (most of them): it adds
    // half its span to each of the two triangles.
    ++sub_;
    const auto whole = static_cast<std::uint32_t>(end);
    pendingTicks_ += whole;
    untilChange_ -= whole;
    tickFraction_ = end - whole;
    const double half0 = level_[0] * halfSpan_, half1 = level_[1] * halfSpan_;
    sum[0] = static_cast<float>((rising_[0] + half0) * subsPerTick_);
    sum[1] = static_cast<float>((rising_[1] + half1) * subsPerTick_);
    rising_ = {half0, half1};
}

void ChipRenderer::RenderChangingSub(std::array<float, 2>& sum) {
    if (sub_ >= nextFrameSub_) {
        Flush();
        while (sub_ >= nextFrameSub_) {
            ++frame_;
            if (frame_ < song_.FrameCount) ApplyFrame(frame_);
            nextFrameSub_ = FrameStartSub(static_cast<std::int64_t>(frame_) + 1);
        }
        Listen();
    }
    ++sub_;
    // Each constant stretch [a, b) of this half-sample (in ticks from its
    // start) adds to this half-sample's falling and the next's rising half.
    double falling0 = 0, falling1 = 0, rising0 = 0, rising1 = 0;
    double at = 0;
    const auto add = [&](double length) {
        const double b = at + length;
        const double rise = (b * b - at * at) * halfSubsPerTick_;
        falling0 += level_[0] * (length - rise);
        falling1 += level_[1] * (length - rise);
        rising0 += level_[0] * rise;
        rising1 += level_[1] * rise;
        at = b;
    };
    double remaining = ticksPerSub_;
    for (;;) {
        const double end = tickFraction_ + remaining;
        if (end < untilChange_) {
            add(remaining);
            const auto whole = static_cast<std::uint32_t>(end);
            pendingTicks_ += whole;
            untilChange_ -= whole;
            tickFraction_ = end - whole;
            break;
        }
        const double span = untilChange_ - tickFraction_;
        add(span);
        remaining -= span;
        pendingTicks_ += untilChange_;
        tickFraction_ = 0;
        Flush();
        Listen();
    }
    sum[0] = static_cast<float>((rising_[0] + falling0) * subsPerTick_);
    sum[1] = static_cast<float>((rising_[1] + falling1) * subsPerTick_);
    rising_ = {rising0, rising1};
}

std::size_t ChipRenderer::Render(std::span<float> out) {
    const auto wanted = static_cast<std::int64_t>(out.size() / channels_);
    const std::size_t count = static_cast<std::size_t>(std::clamp<std::int64_t>(length_ - position_, 0, wanted));
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min<std::size_t>(count - done, BlockLength);
        // The half-samples go after the last HistoryPairs of the block before,
        // the even ones (where outputs are centred) apart from the odd ones
        // (which the taps weigh).
        // Both channels are kept, heard or not: fewer branches.
        float* const even0 = evenHistory_[0].data() + HistoryPairs;
        float* const even1 = evenHistory_[1].data() + HistoryPairs;
        float* const odd0 = oddHistory_[0].data() + HistoryPairs;
        float* const odd1 = oddHistory_[1].data() + HistoryPairs;
        for (std::size_t i = 0; i < n; ++i) {
            std::array<float, 2> sum;
            RenderSub(sum);
            if (!primed_) [[unlikely]] {
                // Start as if the first level had always been there: no click.
                for (int c = 0; c < 2; ++c) {
                    std::fill_n(evenHistory_[c].begin(), HistoryPairs, sum[c]);
                    std::fill_n(oddHistory_[c].begin(), HistoryPairs, sum[c]);
                    dcIn_[c] = sum[c];
                }
                primed_ = true;
            }
            even0[i] = sum[0];
            even1[i] = sum[1];
            RenderSub(sum);
            odd0[i] = sum[0];
            odd1[i] = sum[1];
        }
        for (int c = 0; c < channels_; ++c) {
            float* const even = evenHistory_[c].data();
            float* const odd = oddHistory_[c].data();
            // Output i is centred on even half-sample i + pairs + 1; tap k
            // weighs the odd ones k + 1 before it and k after it. Tap by tap
            // over the whole block, so that the sums run side by side.
            float* const y = filtered_.data();
            for (std::size_t i = 0; i < n; ++i) y[i] = 0.5f * even[i + HalfBandPairs + 1];
            for (int k = 0; k < HalfBandPairs; ++k) {
                const float tap = taps_[k];
                const float* before = odd + HalfBandPairs - k;
                const float* after = odd + HalfBandPairs + 1 + k;
                for (std::size_t i = 0; i < n; ++i) y[i] += tap * (before[i] + after[i]);
            }
            for (std::size_t i = 0; i < n; ++i) {
                float v = y[i];
                if (removeDc_) {
                    const float f = v - dcIn_[c] + dcFactor_ * dcOut_[c];
                    dcIn_[c] = v;
                    dcOut_[c] = f;
                    v = f;
                }
                out[(done + i) * channels_ + c] = std::clamp(v, -1.0f, 1.0f);
            }
            std::copy(even + n, even + n + HistoryPairs, even);
            std::copy(odd + n, odd + n + HistoryPairs, odd);
        }
        done += n;
        position_ += static_cast<std::int64_t>(n);
    }
    return count;
}

}  // namespace velmora
