// The preview's sound buffer.
#include "app/AudioRing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

// The handed log reaches this many ring capacities back: more than any
// device holds.
constexpr std::int64_t LogReach = 8;

}  // namespace

AudioRing::AudioRing(int channels, std::size_t capacityFrames)
    : channels_(channels), capacity_(std::max<std::size_t>(capacityFrames, 1)),
      samples_(capacity_ * std::size_t(channels))
{
}

std::size_t AudioRing::Room() const
{
    const std::lock_guard lock(mutex_);
    return capacity_ - std::size_t(written_ - read_);
}

std::size_t AudioRing::Buffered() const
{
    const std::lock_guard lock(mutex_);
    return std::size_t(written_ - read_);
}

void AudioRing::Push(std::span<const std::int16_t> samples, double firstFrame, double framesPerSample)
{
    const std::lock_guard lock(mutex_);
    const auto room = std::int64_t(capacity_) - (written_ - read_);
    const std::int64_t frames = std::min<std::int64_t>(std::int64_t(samples.size()) / channels_, room);
    if (frames <= 0)
        return;
    // A stretch that goes on from the last one needs no entry of its own.
    if (pushed_.empty() || pushed_.back().FramesPerSample != framesPerSample ||
        std::abs(pushed_.back().FrameAt(written_) - firstFrame) > 1e-6)
        pushed_.push_back({written_, firstFrame, framesPerSample});
    const auto capacity = std::int64_t(capacity_);
    for (std::int64_t done = 0; done < frames;) {
        const std::int64_t at = (written_ + done) % capacity;
        const std::int64_t n = std::min(frames - done, capacity - at);
        std::memcpy(&samples_[std::size_t(at * channels_)], &samples[std::size_t(done * channels_)],
                    std::size_t(n * channels_) * sizeof(std::int16_t));
        done += n;
    }
    written_ += frames;
}

void AudioRing::MarkEnded()
{
    const std::lock_guard lock(mutex_);
    ended_ = true;
}

bool AudioRing::Ended() const
{
    const std::lock_guard lock(mutex_);
    return ended_;
}

double AudioRing::FrameAtWritten(std::int64_t at) const
{
    // The last stretch that begins at or before `at`.
    auto stretch = std::upper_bound(pushed_.begin(), pushed_.end(), at,
                                    [](std::int64_t a, const Stretch& s) { return a < s.At; });
    if (stretch == pushed_.begin())
        return nextFrame_;
    return std::prev(stretch)->FrameAt(at);
}

double AudioRing::Cut(std::size_t keep)
{
    const std::lock_guard lock(mutex_);
    const std::int64_t keepEnd = std::min(written_, read_ + std::int64_t(keep));
    double frame = nextFrame_;
    if (!pushed_.empty())
        frame = FrameAtWritten(keepEnd);
    else if (!handed_.empty())
        frame = handed_.back().FrameAt(handedCount_);
    written_ = keepEnd;
    while (!pushed_.empty() && pushed_.back().At >= keepEnd)
        pushed_.pop_back();
    ended_ = false;
    nextFrame_ = frame;
    return frame;
}

void AudioRing::Reset(double frame)
{
    const std::lock_guard lock(mutex_);
    written_ = read_;
    pushed_.clear();
    handed_.clear();
    ended_ = false;
    nextFrame_ = frame;
}

void AudioRing::LogHanded(double frame, double framesPerSample)
{
    if (!handed_.empty() && handed_.back().FramesPerSample == framesPerSample &&
        std::abs(handed_.back().FrameAt(handedCount_) - frame) <= 1e-6)
        return;
    handed_.push_back({handedCount_, frame, framesPerSample});
    const std::int64_t reach = handedCount_ - LogReach * std::int64_t(capacity_);
    while (handed_.size() > 1 && handed_[1].At <= reach)
        handed_.pop_front();
}

std::size_t AudioRing::Pull(std::span<std::int16_t> out)
{
    const std::lock_guard lock(mutex_);
    const auto wanted = std::int64_t(out.size()) / channels_;
    const std::int64_t frames = std::min(wanted, written_ - read_);
    const auto capacity = std::int64_t(capacity_);
    for (std::int64_t done = 0; done < frames;) {
        // Where the sound handed on now belongs in the song.
        const std::int64_t at = read_ + done;
        while (pushed_.size() > 1 && pushed_[1].At <= at)
            pushed_.pop_front();
        const Stretch& stretch = pushed_.front();
        LogHanded(stretch.FrameAt(at), stretch.FramesPerSample);
        std::int64_t end = read_ + frames;
        if (pushed_.size() > 1)
            end = std::min(end, pushed_[1].At);
        // Copied in pieces that do not wrap around.
        for (std::int64_t from = at; from < end;) {
            const std::int64_t index = from % capacity;
            const std::int64_t n = std::min(end - from, capacity - index);
            std::memcpy(&out[std::size_t((from - read_) * channels_)], &samples_[std::size_t(index * channels_)],
                        std::size_t(n * channels_) * sizeof(std::int16_t));
            from += n;
        }
        handedCount_ += end - at;
        done = end - read_;
    }
    read_ += frames;
    if (frames == wanted || ended_)
        return std::size_t(frames);
    // Ran dry: silence that stays at the last place handed on.
    const double frame = !handed_.empty() ? handed_.back().FrameAt(handedCount_) : nextFrame_;
    LogHanded(frame, 0);
    std::fill(out.begin() + std::ptrdiff_t(frames * channels_), out.begin() + std::ptrdiff_t(wanted * channels_),
              std::int16_t(0));
    handedCount_ += wanted - frames;
    silence_ += wanted - frames;
    return std::size_t(wanted);
}

double AudioRing::FrameHeard(std::int64_t heldBack) const
{
    const std::lock_guard lock(mutex_);
    if (handed_.empty())
        return nextFrame_;
    const std::int64_t at = std::max<std::int64_t>(handedCount_ - std::max<std::int64_t>(heldBack, 0), 0);
    auto entry = std::upper_bound(handed_.begin(), handed_.end(), at,
                                  [](std::int64_t a, const Stretch& s) { return a < s.At; });
    if (entry == handed_.begin())
        return handed_.front().Frame;
    return std::prev(entry)->FrameAt(at);
}

std::int64_t AudioRing::Handed() const
{
    const std::lock_guard lock(mutex_);
    return handedCount_;
}

std::int64_t AudioRing::Dropouts() const
{
    const std::lock_guard lock(mutex_);
    return silence_;
}

}  // namespace velmora
