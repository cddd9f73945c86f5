#include "synth/MidiRenderer.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

namespace velmora {

namespace fs = std::filesystem;

std::vector<fs::path> DefaultSoundFontPlaces() {
    return {
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",      // fluid-soundfont-gm
        "/usr/share/sounds/sf2/default-GM.sf2",      // the alternatives' link
        "/usr/share/sounds/sf3/default-GM.sf3",
        "/usr/share/soundfonts/default.sf2",         // Fedora, Arch
        "/usr/share/soundfonts/FluidR3_GM.sf2",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",        // timgm6mb-soundfont
        "/usr/share/sounds/sf3/MuseScore_General.sf3",
        "/usr/local/share/soundfonts/default.sf2",
    };
}

std::optional<fs::path> FindSoundFont(std::span<const fs::path> places) {
    for (const auto& place : places) {
        std::error_code error;
        if (fs::is_regular_file(place, error) && std::ifstream(place, std::ios::binary)) return place;
    }
    return std::nullopt;
}

// FluidSynth's objects, released in the reverse order of making.
struct MidiRenderer::Fluid {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;

    ~Fluid() {
        DropPlayer();
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
    void DropPlayer() {
        if (!player) return;
        fluid_player_stop(player);
        delete_fluid_player(player);
        player = nullptr;
    }
};

MidiRenderer::MidiRenderer(std::span<const std::uint8_t> midiFile, const fs::path& soundFont, int sampleRate,
                           int channels, double secondsPerFrame)
    : midi_(midiFile.begin(), midiFile.end()), sampleRate_(sampleRate), channels_(channels),
      secondsPerFrame_(secondsPerFrame > 0 ? secondsPerFrame : 0.02), fluid_(std::make_unique<Fluid>()) {
    if (channels != 1 && channels != 2) throw std::invalid_argument("MidiRenderer: 1 or 2 channels");
    try {
        timing_ = ReadMidiTiming(midi_);
    } catch (const MidiTimingError& e) {
        throw MidiRenderError(e.what());
    }
    length_ = std::llround(timing_.Length() * sampleRate);

    // FluidSynth reports to stderr on its own; our callers report failures.
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, nullptr, nullptr);
    fluid_->settings = new_fluid_settings();
    if (!fluid_->settings) throw MidiRenderError("FluidSynth cannot start");
    fluid_settings_setnum(fluid_->settings, "synth.sample-rate", sampleRate);
    fluid_settings_setstr(fluid_->settings, "player.timing-source", "sample");
    fluid_settings_setint(fluid_->settings, "synth.lock-memory", 0);
    fluid_->synth = new_fluid_synth(fluid_->settings);
    if (!fluid_->synth) throw MidiRenderError("FluidSynth cannot start");
    // Checked first: a file of another kind makes the loader complain on stderr.
    if (!fluid_is_soundfont(soundFont.c_str()) || fluid_synth_sfload(fluid_->synth, soundFont.c_str(), 1) == FLUID_FAILED)
        throw MidiRenderError(soundFont.string() + ": not a SoundFont FluidSynth can read");
    StartPlayer(0);
}

MidiRenderer::~MidiRenderer() = default;

void MidiRenderer::StartPlayer(std::uint64_t tick) {
    // A fresh player each time: one that has reached the end cannot go back.
    fluid_->DropPlayer();
    fluid_synth_system_reset(fluid_->synth);
    fluid_->player = new_fluid_player(fluid_->synth);
    if (!fluid_->player || fluid_player_add_mem(fluid_->player, midi_.data(), midi_.size()) != FLUID_OK ||
        fluid_player_play(fluid_->player) != FLUID_OK)
        throw MidiRenderError("FluidSynth cannot play the MIDI file");
    if (tick > 0) fluid_player_seek(fluid_->player, static_cast<int>(std::min<std::uint64_t>(tick, 0x7FFFFFFF)));
}

void MidiRenderer::Seek(std::int32_t frame) {
    const double at = std::max(timing_.TickAt(std::max(frame, 0) * secondsPerFrame_), 0.0);
    const auto tick = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::llround(at)), timing_.EndTick);
    StartPlayer(tick);
    position_ = std::min<std::int64_t>(length_, std::llround(timing_.SecondsAt(tick) * sampleRate_));
}

std::size_t MidiRenderer::Render(std::span<float> out) {
    const auto wanted = static_cast<std::int64_t>(out.size() / channels_);
    const auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(length_ - position_, 0, wanted));
    std::array<float, 2 * 512> stereo;
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min<std::size_t>(count - done, stereo.size() / 2);
        if (fluid_synth_write_float(fluid_->synth, static_cast<int>(n), stereo.data(), 0, 2, stereo.data(), 1, 2) !=
            FLUID_OK)
            throw MidiRenderError("FluidSynth failed while rendering");
        for (std::size_t i = 0; i < n; ++i) {
            if (channels_ == 2) {
                out[2 * (done + i)] = std::clamp(stereo[2 * i], -1.0f, 1.0f);
                out[2 * (done + i) + 1] = std::clamp(stereo[2 * i + 1], -1.0f, 1.0f);
            } else {
                out[done + i] = std::clamp(0.5f * (stereo[2 * i] + stereo[2 * i + 1]), -1.0f, 1.0f);
            }
        }
        done += n;
    }
    position_ += static_cast<std::int64_t>(count);
    return count;
}

}  // namespace velmora
