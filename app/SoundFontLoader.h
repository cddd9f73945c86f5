// Loads SoundFonts into synthesizers on a thread of its own, one at a time:
// a newer request stops the load in hand and replaces one not yet begun.
#pragma once

#include "synth/MidiRenderer.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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
    // no newer request has made stale (never after destruction).
    explicit SoundFontLoader(std::function<void()> finished);
    // Returns at once: the load in hand is stopped and, when FluidSynth
    // does not notice in a moment (it reads the samples in one go, then
    // checks them), finishes on its own and is dropped.
    ~SoundFontLoader();
    SoundFontLoader(const SoundFontLoader&) = delete;
    SoundFontLoader& operator=(const SoundFontLoader&) = delete;

    void Load(std::filesystem::path file, int sampleRate, int channels);
    // The last load's result, once.
    std::optional<Result> Take();
    // A request is waiting, loading or not yet taken.
    bool Busy() const;
    // Loads begun so far (for the tests: stale requests never begin).
    int Begun() const;

private:
    // Shared with the thread, which may outlive the loader.
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace velmora
