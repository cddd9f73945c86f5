/*
 * Fills a buffer sized for the remaining frames until Render returns 0, then trims it to what was
 * delivered. Render counts frames, the buffer samples, hence the channel factors.
 */
#include "support/RenderAll.h"

#include <algorithm>
#include <span>

namespace velmora::test {

std::vector<float> RenderAll(PcmSource& source) {
    std::vector<float> samples(static_cast<std::size_t>(source.Length() - source.Position()) * source.Channels());
    std::size_t done = 0;
    while (const std::size_t got = source.Render(std::span(samples).subspan(done, std::min<std::size_t>(777 * source.Channels(), samples.size() - done))))
        done += got * source.Channels();
    samples.resize(done);
    return samples;
}

}  // namespace velmora::test
