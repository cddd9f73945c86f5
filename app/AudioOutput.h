// Where the preview's sound goes: a device through Qt Multimedia, or in the
// tests a fake that pulls when the test says so.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace velmora {

class AudioOutput {
public:
    // Fills the span with interleaved 16-bit sample frames and returns how
    // many; fewer than fit means the sound has ended. Called on a thread of
    // the output's own, never the window's; it only copies.
    using Pull = std::function<std::size_t(std::span<std::int16_t>)>;

    virtual ~AudioOutput() = default;

    // Empty when sound can be played; otherwise why not, for a tooltip.
    virtual QString Unavailable() const = 0;
    virtual int SampleRate() const = 0;
    virtual int Channels() const = 0;

    // Starts pulling afresh: whatever an earlier Start left is dropped.
    virtual void Start(Pull pull) = 0;
    // Stops pulling, keeping what the device holds for Resume.
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Stops and drops everything.
    virtual void Stop() = 0;

    // Sample frames the pull has given that are not heard yet: the
    // device's latency, which a switch cannot take back. Any thread.
    virtual std::int64_t Held() const = 0;
    // Empty while all is well; otherwise why the sound stopped by itself
    // (the sound server went away). The next Start tries again.
    virtual QString Failure() const = 0;
};

// Sound must be ready every few milliseconds whatever else the machine does:
// where the system lets a program raise its own threads (Linux: root, or a
// raised RLIMIT_NICE), the calling thread gets ahead of ordinary work.
void RunBeforeOrdinaryWork();

// The system's default output device; Unavailable says so when there is none.
std::unique_ptr<AudioOutput> MakeDeviceAudioOutput();

}  // namespace velmora
