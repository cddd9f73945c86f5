// Plays a converted song's MIDI file through FluidSynth with a General MIDI
// SoundFont: PCM pulled in blocks from any song frame on, like ChipRenderer.
#pragma once

#include "synth/MidiTiming.h"
#include "synth/PcmSource.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <vector>

namespace velmora {

class MidiRenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where Debian and other systems put a General MIDI SoundFont, best first.
std::vector<std::filesystem::path> DefaultSoundFontPlaces();

// The first of `places` that is a readable file.
std::optional<std::filesystem::path> FindSoundFont(std::span<const std::filesystem::path> places);

// The synthesizer holds the SoundFont for the renderer's whole life, so that
// another MIDI file (a conversion with other settings) only swaps the events.
// Events are sent to the synthesizer by the renderer itself, sample-exact
// from any position, so that a seek can strike again the notes held across
// it. Not thread-safe: one thread at a time.
class MidiRenderer final : public PcmSource {
public:
    // Loads the SoundFont (the slow part: most of a second for 150 MB);
    // plays silence until SetMidi. A stop requested through `stop` abandons
    // the load within a few megabytes read. Raises MidiRenderError when
    // the SoundFont cannot be used or the load was stopped.
    MidiRenderer(const std::filesystem::path& soundFont, int sampleRate, int channels, std::stop_token stop = {});
    // The same, then SetMidi(midiFile, secondsPerFrame).
    MidiRenderer(std::span<const std::uint8_t> midiFile, const std::filesystem::path& soundFont,
                 int sampleRate, int channels, double secondsPerFrame);
    ~MidiRenderer();
    MidiRenderer(const MidiRenderer&) = delete;
    MidiRenderer& operator=(const MidiRenderer&) = delete;

    // Plays `midiFile` (a whole Standard MIDI File) from its start;
    // `secondsPerFrame` is how long one song frame plays in it
    // (Timing::SecondsPerFrame), for Seek and FrameAt. Raises MidiRenderError for a file it cannot read,
    // leaving the one before in place.
    void SetMidi(std::span<const std::uint8_t> midiFile, double secondsPerFrame);
    // The same with a file already read (shared: the window reads it once).
    void SetMidi(std::shared_ptr<const MidiSequence> sequence, double secondsPerFrame);

    int SampleRate() const override { return sampleRate_; }
    int Channels() const override { return channels_; }
    // To the MIDI file's last event.
    std::int64_t Length() const override { return length_; }
    std::int64_t Position() const override { return position_; }
    // Goes to the frame's time (frame x seconds per frame) through the
    // file's own tempo map; the controllers, programs and wheels are as the
    // file has them there, and the notes held across it are struck again.
    void Seek(std::int32_t frame) override;
    double FrameAt(std::int64_t sample) const override;
    std::size_t Render(std::span<float> out) override;
    using PcmSource::Render;

private:
    struct Fluid;
    void SeekTick(std::uint64_t tick);
    void Send(const MidiEvent& event);

    std::shared_ptr<const MidiSequence> sequence_;
    std::vector<std::int64_t> eventSamples_;  // where each event of sequence_ sounds
    std::size_t nextEvent_ = 0;
    int sampleRate_;
    int channels_;
    double secondsPerFrame_ = 0.02;
    std::int64_t length_ = 0;
    std::int64_t position_ = 0;
    // Where in FluidSynth's block of 64 sample frames the next one falls.
    static constexpr int FluidBlock = 64;
    int blockOffset_ = 0;
    std::unique_ptr<Fluid> fluid_;
};

}  // namespace velmora
