// What the chip and the MIDI renderer both are: PCM pulled in blocks from
// any song frame on, so a player can switch between them at one position.
#pragma once

#include <cstdint>
#include <span>

namespace velmora {

class PcmSource {
public:
    virtual ~PcmSource() = default;

    virtual int SampleRate() const = 0;
    // 1 (mono) or 2 (stereo, interleaved left first).
    virtual int Channels() const = 0;
    // The whole length in sample frames.
    virtual std::int64_t Length() const = 0;
    // The next sample frame Render gives.
    virtual std::int64_t Position() const = 0;

    // Continues from the start of the song's `frame` (clamped to the song).
    virtual void Seek(std::int32_t frame) = 0;
    // The song frame, with its fraction, that sample frame `sample` plays.
    virtual double FrameAt(std::int64_t sample) const = 0;

    // Fills `out` with interleaved sample frames (as many as fit, up to the
    // end) and returns how many; 0 at the end. Floats stay within -1..1.
    virtual std::size_t Render(std::span<float> out) = 0;
    // The same scaled to 16 bits.
    std::size_t Render(std::span<std::int16_t> out);
};

// Seeks to the start of the whole frame, then renders and drops the sample
// frames up to `frame`'s fraction, so that a player switching between
// sources lands on the same moment rather than up to a frame before it.
void SeekToFrame(PcmSource& source, double frame);

}  // namespace velmora
