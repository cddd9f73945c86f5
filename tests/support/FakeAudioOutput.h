// Test support: an audio output that pulls on a thread of its own only when
// the test says so, holds back a chosen latency as a device does, and keeps
// every sample it "heard".
#pragma once

#include "app/AudioOutput.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::test {

class FakeAudioOutput final : public AudioOutput {
public:
    static constexpr int Rate = 22050;

    // `lagSeconds`: what the device holds between pulling and hearing.
    explicit FakeAudioOutput(QString unavailable = {}, double lagSeconds = 0)
        : unavailable_(std::move(unavailable)), lag_(std::size_t(lagSeconds * Rate))
    {
    }
    ~FakeAudioOutput() override { StopRunning(); }

    QString Unavailable() const override { return unavailable_; }
    int SampleRate() const override { return Rate; }
    int Channels() const override { return 2; }
    void Start(Pull pull) override
    {
        const std::lock_guard lock(mutex_);
        pull_ = std::move(pull);
        held_.clear();
        paused_ = false;
        failure_.clear();
    }
    void Pause() override
    {
        const std::lock_guard lock(mutex_);
        paused_ = true;
    }
    void Resume() override
    {
        const std::lock_guard lock(mutex_);
        paused_ = false;
    }
    void Stop() override
    {
        const std::lock_guard lock(mutex_);
        pull_ = nullptr;
        held_.clear();
    }
    std::int64_t Held() const override
    {
        const std::lock_guard lock(mutex_);
        return std::int64_t(held_.size() / 2);
    }
    QString Failure() const override
    {
        const std::lock_guard lock(mutex_);
        return failure_;
    }

    bool Pulling() const
    {
        const std::lock_guard lock(mutex_);
        return pull_ != nullptr && !paused_;
    }
    // The sound server goes away: nothing more is pulled.
    void Break(const QString& why)
    {
        const std::lock_guard lock(mutex_);
        failure_ = why;
        pull_ = nullptr;
        held_.clear();
    }

    // Called before each pull of Take (for waiting until the transport has
    // sound ready, so that a test hears what it asked for).
    std::function<void()> BeforePull;

    // Plays `seconds` on another thread, as a device does: pulls what keeps
    // the lag held, hears that long from the front; returns what was heard
    // (less when paused, stopped or at the end).
    std::vector<std::int16_t> Take(double seconds)
    {
        std::vector<std::int16_t> heard;
        std::thread device([&] {
            auto frames = std::size_t(seconds * Rate);
            while (frames > 0) {
                const std::size_t step = std::min<std::size_t>(frames, 512);
                if (BeforePull)
                    BeforePull();
                if (!Step(step, heard))
                    break;
                frames -= step;
            }
        });
        device.join();
        return heard;
    }

    // Pulls and hears in steps of 10 ms of real time on its own thread until
    // StopRunning: a device left running while the window works.
    void RunFreely()
    {
        running_ = true;
        runner_ = std::thread([this] {
            std::vector<std::int16_t> heard;
            while (running_) {
                Step(Rate / 100, heard);
                heard.clear();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    void StopRunning()
    {
        running_ = false;
        if (runner_.joinable())
            runner_.join();
    }

private:
    // Pulls until the lag and `frames` more are held, then hears `frames`.
    bool Step(std::size_t frames, std::vector<std::int16_t>& heard)
    {
        Pull pull;
        std::size_t wanted = 0;
        {
            const std::lock_guard lock(mutex_);
            if (!pull_ || paused_)
                return false;
            pull = pull_;
            const std::size_t held = held_.size() / 2;
            wanted = lag_ + frames > held ? lag_ + frames - held : 0;
        }
        std::vector<std::int16_t> block(wanted * 2);
        const std::size_t got = wanted > 0 ? pull(block) : 0;
        const std::lock_guard lock(mutex_);
        held_.insert(held_.end(), block.begin(), block.begin() + std::ptrdiff_t(got * 2));
        const std::size_t out = std::min(frames, held_.size() / 2);
        heard.insert(heard.end(), held_.begin(), held_.begin() + std::ptrdiff_t(out * 2));
        held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(out * 2));
        return out == frames;
    }

    QString unavailable_;
    std::size_t lag_;
    mutable std::mutex mutex_;
    Pull pull_;
    std::deque<std::int16_t> held_;
    bool paused_ = false;
    QString failure_;
    std::atomic<bool> running_ = false;
    std::thread runner_;
};

}  // namespace velmora::test
