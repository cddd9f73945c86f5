// The sound between the thread that renders the preview and the device that
// plays it: rendered sample frames with the song frames they belong to, and
// a log of what was handed on, so that what is heard can be placed.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

namespace velmora {

// Every member is safe to call from any thread; the device's Pull only
// copies under a short lock.
class AudioRing {
public:
    AudioRing(int channels, std::size_t capacityFrames);

    int Channels() const { return channels_; }
    std::size_t Capacity() const { return capacity_; }

    // The rendering side.
    // Sample frames that fit now.
    std::size_t Room() const;
    // Sample frames buffered and not handed on yet.
    std::size_t Buffered() const;
    // Appends rendered sound that begins at song frame `firstFrame` and
    // moves `framesPerSample` song frames a sample frame (as much as fits).
    void Push(std::span<const std::int16_t> samples, double firstFrame, double framesPerSample);
    // The source has nothing more: Pull then gives less than asked.
    void MarkEnded();
    bool Ended() const;
    // Keeps the next `keep` sample frames that are not handed on yet and
    // drops the rest; returns the song frame where what stays ends, which
    // is where the sound pushed next must begin to be heard without a jump.
    double Cut(std::size_t keep);
    // Drops everything not handed on; the next sound begins at `frame`.
    void Reset(double frame);

    // The device's side: copies what there is; where the ring runs dry
    // before the end, the rest is silence (a dropout, but the device keeps
    // its timing). Returns the sample frames given.
    std::size_t Pull(std::span<std::int16_t> out);

    // The song frame of the sample frame handed on `heldBack` frames before
    // the last one (the device's latency: what is heard now).
    double FrameHeard(std::int64_t heldBack) const;
    // Sample frames handed on so far, silence included.
    std::int64_t Handed() const;
    // Sample frames of silence handed on because the ring had run dry.
    std::int64_t Dropouts() const;

private:
    // Song position of a stretch of sound, by its first sample frame.
    struct Stretch {
        std::int64_t At;
        double Frame;
        double FramesPerSample;
        double FrameAt(std::int64_t at) const { return Frame + double(at - At) * FramesPerSample; }
    };
    double FrameAtWritten(std::int64_t at) const;
    void LogHanded(double frame, double framesPerSample);

    const int channels_;
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::vector<std::int16_t> samples_;
    std::int64_t read_ = 0;     // counts of sample frames through the ring
    std::int64_t written_ = 0;
    bool ended_ = false;
    std::deque<Stretch> pushed_;  // by ring count, from read_ on
    std::deque<Stretch> handed_;  // by handed count
    std::int64_t handedCount_ = 0;
    std::int64_t silence_ = 0;
    double nextFrame_ = 0;  // where sound pushed after a Reset or Cut begins
};

}  // namespace velmora
