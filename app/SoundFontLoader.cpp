// The preview's SoundFont loads.
#include "app/SoundFontLoader.h"

namespace velmora {

SoundFontLoader::SoundFontLoader(std::function<void()> finished)
    : finished_(std::move(finished)), thread_([this](std::stop_token quit) { Run(quit); })
{
}

SoundFontLoader::~SoundFontLoader()
{
    {
        const std::lock_guard lock(mutex_);
        current_.request_stop();
    }
    thread_.request_stop();
    thread_.join();
}

void SoundFontLoader::Load(std::filesystem::path file, int sampleRate, int channels)
{
    const std::lock_guard lock(mutex_);
    current_.request_stop();
    waiting_ = Request{std::move(file), sampleRate, channels};
    done_.reset();
    wake_.notify_all();
}

void SoundFontLoader::Cancel()
{
    const std::lock_guard lock(mutex_);
    current_.request_stop();
    waiting_.reset();
    done_.reset();
}

std::optional<SoundFontLoader::Result> SoundFontLoader::Take()
{
    const std::lock_guard lock(mutex_);
    std::optional<Result> result = std::move(done_);
    done_.reset();
    return result;
}

bool SoundFontLoader::Busy() const
{
    const std::lock_guard lock(mutex_);
    return waiting_ || loading_ || done_;
}

int SoundFontLoader::Begun() const
{
    const std::lock_guard lock(mutex_);
    return begun_;
}

void SoundFontLoader::Run(std::stop_token quit)
{
    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, quit, [this] { return waiting_.has_value(); })) {
        const Request request = std::move(*waiting_);
        waiting_.reset();
        current_ = std::stop_source();
        const std::stop_token stop = current_.get_token();
        loading_ = true;
        ++begun_;
        lock.unlock();
        Result result{request.File, nullptr, {}};
        try {
            result.Synth = std::make_unique<MidiRenderer>(request.File, request.SampleRate, request.Channels, stop);
        } catch (const std::exception& e) {
            result.Error = e.what();
        }
        lock.lock();
        loading_ = false;
        // A newer request or a cancel made this one stale: it is dropped
        // (the synthesizer goes with it, here, off the window's thread).
        if (stop.stop_requested()) {
            lock.unlock();
            result.Synth.reset();
            lock.lock();
            continue;
        }
        done_ = std::move(result);
        lock.unlock();
        if (finished_)
            finished_();
        lock.lock();
    }
}

}  // namespace velmora
