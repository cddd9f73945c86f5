// The preview's SoundFont loads.
#include "app/SoundFontLoader.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace velmora {

namespace {

// How long closing waits for a stopped load before leaving it behind.
constexpr auto StopWait = std::chrono::milliseconds(100);

}  // namespace

struct SoundFontLoader::State {
    struct Request {
        std::filesystem::path File;
        int SampleRate;
        int Channels;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> finished;
    std::optional<Request> waiting;
    std::optional<Result> done;
    std::stop_source current;  // of the load in hand
    bool loading = false;
    bool quit = false;
    bool ended = false;  // the thread has nothing more to do
    int begun = 0;

    void Run()
    {
        std::unique_lock lock(mutex);
        while (true) {
            wake.wait(lock, [this] { return quit || waiting.has_value(); });
            if (quit)
                break;
            const Request request = std::move(*waiting);
            waiting.reset();
            current = std::stop_source();
            const std::stop_token stop = current.get_token();
            loading = true;
            ++begun;
            lock.unlock();
            Result result{request.File, nullptr, {}};
            try {
                result.Synth = std::make_unique<MidiRenderer>(request.File, request.SampleRate, request.Channels, stop);
            } catch (const std::exception& e) {
                result.Error = e.what();
            }
            // A stale synthesizer is dropped here, off the window's thread.
            if (stop.stop_requested())
                result.Synth.reset();
            lock.lock();
            loading = false;
            if (stop.stop_requested())
                continue;
            done = std::move(result);
            if (finished)
                finished();
        }
        ended = true;
        wake.notify_all();
    }
};

SoundFontLoader::SoundFontLoader(std::function<void()> finished) : state_(std::make_shared<State>())
{
    state_->finished = std::move(finished);
    thread_ = std::thread([state = state_] { state->Run(); });
}

SoundFontLoader::~SoundFontLoader()
{
    std::unique_lock lock(state_->mutex);
    state_->quit = true;
    state_->finished = nullptr;
    state_->current.request_stop();
    state_->wake.notify_all();
    const bool ended = state_->wake.wait_for(lock, StopWait, [this] { return state_->ended; });
    lock.unlock();
    if (ended)
        thread_.join();
    else
        thread_.detach();
}

void SoundFontLoader::Load(std::filesystem::path file, int sampleRate, int channels)
{
    const std::lock_guard lock(state_->mutex);
    state_->current.request_stop();
    state_->waiting = State::Request{std::move(file), sampleRate, channels};
    state_->done.reset();
    state_->wake.notify_all();
}

std::optional<SoundFontLoader::Result> SoundFontLoader::Take()
{
    const std::lock_guard lock(state_->mutex);
    std::optional<Result> result = std::move(state_->done);
    state_->done.reset();
    return result;
}

bool SoundFontLoader::Busy() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->waiting || state_->loading || state_->done;
}

int SoundFontLoader::Begun() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->begun;
}

}  // namespace velmora
