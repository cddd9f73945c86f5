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

class MidiRenderer final : public PcmSource {
public:
    // `midiFile` is a whole Standard MIDI File (copied); `secondsPerFrame`
    // is how long one song frame plays in it (Timing::SecondsPerFrame), for
    // Seek. Raises MidiRenderError when the SoundFont or the file cannot be
    // used.
    MidiRenderer(std::span<const std::uint8_t> midiFile, const std::filesystem::path& soundFont,
                 int sampleRate, int channels, double secondsPerFrame);
    ~MidiRenderer();
    MidiRenderer(const MidiRenderer&) = delete;
    MidiRenderer& operator=(const MidiRenderer&) = delete;

    int SampleRate() const override { return sampleRate_; }
    int Channels() const override { return channels_; }
    // To the MIDI file's last event.
    std::int64_t Length() const override { return length_; }
    std::int64_t Position() const override { return position_; }
    // Goes to the frame's time (frame x seconds per frame) through the
    // file's own tempo map. Notes struck before the frame stay silent.
    void Seek(std::int32_t frame) override;
    std::size_t Render(std::span<float> out) override;
    using PcmSource::Render;

private:
    struct Fluid;
    void StartPlayer(std::uint64_t tick);

    std::vector<std::uint8_t> midi_;
    MidiTiming timing_;
    int sampleRate_;
    int channels_;
    double secondsPerFrame_;
    std::int64_t length_;
    std::int64_t position_ = 0;
    std::unique_ptr<Fluid> fluid_;
};

}  // namespace velmora
