#include "synth/PcmSource.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora {

std::size_t PcmSource::Render(std::span<std::int16_t> out) {
    const auto channels = static_cast<std::size_t>(Channels());
    std::array<float, 1024> block;
    std::size_t done = 0;
    while (done * channels < out.size()) {
        const std::size_t room = std::min(block.size(), out.size() - done * channels) / channels * channels;
        if (room == 0) break;
        const std::size_t got = Render(std::span<float>(block.data(), room));
        if (got == 0) break;
        for (std::size_t i = 0; i < got * channels; ++i)
            out[done * channels + i] = static_cast<std::int16_t>(std::lround(std::clamp(block[i], -1.0f, 1.0f) * 32767.0f));
        done += got;
    }
    return done;
}

void SeekToFrame(PcmSource& source, double frame) {
    const double whole = std::floor(std::max(frame, 0.0));
    source.Seek(static_cast<std::int32_t>(std::min(whole, 2147483647.0)));
    // Samples a frame at the source's rate here (the MIDI side's tempo may change).
    const std::int64_t start = source.Position();
    const double perFrame = source.SampleRate() / std::max(source.FrameAt(start + source.SampleRate()) - source.FrameAt(start), 1e-9);
    auto skip = static_cast<std::int64_t>(std::llround((frame - source.FrameAt(start)) * perFrame));
    std::array<float, 1024> dropped;
    const auto channels = static_cast<std::int64_t>(source.Channels());
    while (skip > 0) {
        const std::int64_t n = std::min<std::int64_t>(skip, static_cast<std::int64_t>(dropped.size()) / channels);
        if (source.Render(std::span<float>(dropped.data(), static_cast<std::size_t>(n * channels))) == 0) break;
        skip -= n;
    }
}

}  // namespace velmora
