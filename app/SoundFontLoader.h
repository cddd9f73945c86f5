// Loads SoundFonts into synthesizers on a thread of its own, one at a time:
// a newer request stops the load in hand and replaces one not yet begun.
#pragma once

#include "synth/MidiRenderer.h"

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace velmora {

class SoundFontLoader {
public:
    struct Result {
        std::filesystem::path File;
        std::unique_ptr<MidiRenderer> Synth;  // null when the load failed
        std::string Error;
    };

    // `finished` is called on the loader's thread whenever a load ends that
    // no newer request has made stale.
    explicit SoundFontLoader(std::function<void()> finished);
    // Stops the load in hand: returns within a few megabytes read.
    ~SoundFontLoader();
    SoundFontLoader(const SoundFontLoader&) = delete;
    SoundFontLoader& operator=(const SoundFontLoader&) = delete;

    void Load(std::filesystem::path file, int sampleRate, int channels);
    // Forgets the requests: nothing asked for so far is delivered.
    void Cancel();
    // The last load's result, once.
    std::optional<Result> Take();
    // A request is waiting, loading or not yet taken.
    bool Busy() const;
    // Loads begun so far (for the tests: stale requests never begin).
    int Begun() const;

private:
    struct Request {
        std::filesystem::path File;
        int SampleRate;
        int Channels;
    };
    void Run(std::stop_token quit);

    std::function<void()> finished_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::optional<Request> waiting_;
    std::optional<Result> done_;
    std::stop_source current_;  // of the load in hand
    bool loading_ = false;
    int begun_ = 0;
    std::jthread thread_;  // last: starts once the rest is made
};

}  // namespace velmora
