#include "synth/MidiRenderer.h"

#include "platform/File.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

namespace velmora {

namespace fs = std::filesystem;

namespace {

// FluidSynth reports to stderr on its own; our callers report failures. Its
// log table is the whole program's, so it is set once as the program
// starts, before any thread can make a renderer.
[[maybe_unused]] const bool fluidSynthQuiet = [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, nullptr, nullptr);
    return true;
}();

}  // namespace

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

namespace {

// FluidSynth's own file reading takes names in the ANSI code page on
// Windows and cannot be stopped; the SoundFont is read through these
// instead: names in UTF-8, and a stop honoured between reads.
struct SoundFontFile {
    std::ifstream in;
    std::stop_token stop;
};

thread_local const std::stop_token* loadStop = nullptr;

// The sample data comes in one read of the whole chunk; in pieces of this
// size a stop is noticed within a few milliseconds.
constexpr std::streamsize ReadPiece = 4 << 20;

void* OpenSoundFont(const char* name) {
    auto file = std::make_unique<SoundFontFile>();
    file->in.open(fs::path(std::u8string(reinterpret_cast<const char8_t*>(name))), std::ios::binary);
    if (!file->in) return nullptr;
    if (loadStop) file->stop = *loadStop;
    return file.release();
}

int ReadSoundFont(void* buffer, fluid_long_long_t count, void* handle) {
    auto& file = *static_cast<SoundFontFile*>(handle);
    auto* at = static_cast<char*>(buffer);
    while (count > 0) {
        if (file.stop.stop_requested()) return FLUID_FAILED;
        const std::streamsize piece = std::min<std::streamsize>(count, ReadPiece);
        if (!file.in.read(at, piece)) return FLUID_FAILED;
        at += piece;
        count -= piece;
    }
    return FLUID_OK;
}

int SeekSoundFont(void* handle, fluid_long_long_t offset, int origin) {
    auto& in = static_cast<SoundFontFile*>(handle)->in;
    in.clear();
    in.seekg(offset, origin == SEEK_SET ? std::ios::beg : origin == SEEK_CUR ? std::ios::cur : std::ios::end);
    return in ? FLUID_OK : FLUID_FAILED;
}

fluid_long_long_t TellSoundFont(void* handle) {
    return static_cast<fluid_long_long_t>(static_cast<SoundFontFile*>(handle)->in.tellg());
}

int CloseSoundFont(void* handle) {
    delete static_cast<SoundFontFile*>(handle);
    return FLUID_OK;
}

// A SoundFont is a RIFF file of form "sfbk"; anything else makes
// FluidSynth's loader complain on stderr.
bool LooksLikeSoundFont(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<char, 12> head{};
    return in.read(head.data(), head.size()) && std::equal(head.begin(), head.begin() + 4, "RIFF") &&
           std::equal(head.begin() + 8, head.end(), "sfbk");
}

}  // namespace

// FluidSynth's objects, released in the reverse order of making.
struct MidiRenderer::Fluid {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;

    ~Fluid() {
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
};

MidiRenderer::MidiRenderer(const fs::path& soundFont, int sampleRate, int channels, std::stop_token stop)
    : sampleRate_(sampleRate), channels_(channels), fluid_(std::make_unique<Fluid>()) {
    if (channels != 1 && channels != 2) throw std::invalid_argument("MidiRenderer: 1 or 2 channels");
    fluid_->settings = new_fluid_settings();
    if (!fluid_->settings) throw MidiRenderError("FluidSynth cannot start");
    fluid_settings_setnum(fluid_->settings, "synth.sample-rate", sampleRate);
    fluid_settings_setint(fluid_->settings, "synth.lock-memory", 0);
    // FluidR3_GM's lead presets send most of their sound through FluidSynth's
    // chorus, which swells and beats by some 6 dB a few times a second; the
    // chip holds its level, so the renders leave the chorus out.
    fluid_settings_setint(fluid_->settings, "synth.chorus.active", 0);
    // FluidSynth's own gain (0.2) raised by 3 dB: without the chorus the
    // renders come nearer the chip's level, and no corpus song's conversion
    // peaks above -2 dBFS with FluidR3_GM.
    fluid_settings_setnum(fluid_->settings, "synth.gain", 0.2 * std::pow(10.0, 3.0 / 20));
    fluid_->synth = new_fluid_synth(fluid_->settings);
    if (!fluid_->synth) throw MidiRenderError("FluidSynth cannot start");
    fluid_sfloader_t* loader = new_fluid_defsfloader(fluid_->settings);
    if (!loader) throw MidiRenderError("FluidSynth cannot start");
    fluid_sfloader_set_callbacks(loader, OpenSoundFont, ReadSoundFont, SeekSoundFont, TellSoundFont, CloseSoundFont);
    fluid_synth_add_sfloader(fluid_->synth, loader);

    // The name in UTF-8 for the message, also on Windows (string() is ANSI there).
    const std::string name = Utf8Name(soundFont);
    if (!LooksLikeSoundFont(soundFont)) throw MidiRenderError(name + ": not a SoundFont FluidSynth can read");
    loadStop = &stop;
    const int loaded = fluid_synth_sfload(fluid_->synth, name.c_str(), 1);
    loadStop = nullptr;
    if (stop.stop_requested()) throw MidiRenderError(name + ": loading stopped");
    if (loaded == FLUID_FAILED) throw MidiRenderError(name + ": not a SoundFont FluidSynth can read");
}

MidiRenderer::MidiRenderer(std::span<const std::uint8_t> midiFile, const fs::path& soundFont, int sampleRate,
                           int channels, double secondsPerFrame)
    : MidiRenderer(soundFont, sampleRate, channels) {
    SetMidi(midiFile, secondsPerFrame);
}

MidiRenderer::~MidiRenderer() = default;

void MidiRenderer::SetMidi(std::span<const std::uint8_t> midiFile, double secondsPerFrame) {
    try {
        SetMidi(std::make_shared<const MidiSequence>(ReadMidiSequence(midiFile)), secondsPerFrame);
    } catch (const MidiTimingError& e) {
        throw MidiRenderError(e.what());
    }
}

void MidiRenderer::SetMidi(std::shared_ptr<const MidiSequence> sequence, double secondsPerFrame) {
    const MidiTiming& timing = sequence->Timing;
    std::vector<std::int64_t> samples;
    samples.reserve(sequence->Events.size());
    // Walked along the tempo map once, rather than from the start for each.
    std::uint64_t from = 0;
    double seconds = 0;
    std::uint32_t tempo = 500000;
    auto change = timing.Tempos.begin();
    for (const MidiEvent& event : sequence->Events) {
        while (change != timing.Tempos.end() && change->Tick <= event.Tick) {
            seconds += static_cast<double>(change->Tick - from) * tempo / 1e6 / timing.TicksPerQuarter;
            from = change->Tick;
            tempo = change->MicrosecondsPerQuarter;
            ++change;
        }
        const double at = seconds + static_cast<double>(event.Tick - from) * tempo / 1e6 / timing.TicksPerQuarter;
        samples.push_back(std::llround(at * sampleRate_));
    }
    sequence_ = std::move(sequence);
    eventSamples_ = std::move(samples);
    secondsPerFrame_ = secondsPerFrame > 0 ? secondsPerFrame : 0.02;
    length_ = std::llround(timing.Length() * sampleRate_);
    SeekTick(0);
}

void MidiRenderer::Seek(std::int32_t frame) {
    if (!sequence_) return;
    // Through the file's tempo map: with --timing rows a frame is no fixed
    // number of ticks.
    const double at = std::max(sequence_->Timing.TickAt(std::max(frame, 0) * secondsPerFrame_), 0.0);
    SeekTick(std::min<std::uint64_t>(static_cast<std::uint64_t>(std::llround(at)), sequence_->Timing.EndTick));
}

double MidiRenderer::FrameAt(std::int64_t sample) const {
    if (!sequence_) return 0;
    return static_cast<double>(sample) / sampleRate_ / secondsPerFrame_;
}

void MidiRenderer::SeekTick(std::uint64_t tick) {
    // Silence, every channel as at power-on; the reverb and the chorus
    // start afresh too (setting a parameter again sets them up anew), so
    // that no tail of the place left sounds at the new one.
    fluid_synth_system_reset(fluid_->synth);
    double chorusSpeed = 0, roomSize = 0;
    if (fluid_synth_get_chorus_group_speed(fluid_->synth, 0, &chorusSpeed) == FLUID_OK)
        fluid_synth_set_chorus_group_speed(fluid_->synth, -1, chorusSpeed);
    if (fluid_synth_get_reverb_group_roomsize(fluid_->synth, 0, &roomSize) == FLUID_OK)
        fluid_synth_set_reverb_group_roomsize(fluid_->synth, -1, roomSize);
    // FluidSynth renders in blocks of 64 and takes events at a block's
    // start: the rest of the block under way goes, so that what follows a
    // seek does not depend on what was played before it.
    if (const int rest = (FluidBlock - blockOffset_) % FluidBlock) {
        std::array<float, 2 * FluidBlock> dropped;
        fluid_synth_write_float(fluid_->synth, rest, dropped.data(), 0, 2, dropped.data(), 1, 2);
        blockOffset_ = 0;
    }
    position_ = sequence_ ? std::min<std::int64_t>(length_, std::llround(sequence_->Timing.SecondsAt(tick) * sampleRate_)) : 0;
    nextEvent_ = 0;
    if (!sequence_) return;
    const auto& events = sequence_->Events;
    // Before the tick: controllers and programs replayed in order (a
    // registered parameter takes several), of the wheels and pressures only
    // the last counts; notes sounding at the tick are struck again. Those
    // ending at the tick itself are not.
    std::array<std::array<std::uint8_t, 128>, 16> held{};
    std::array<const MidiEvent*, 16> wheel{}, pressure{};
    const auto end = std::lower_bound(events.begin(), events.end(), tick,
                                      [](const MidiEvent& e, std::uint64_t t) { return e.Tick < t; });
    for (auto e = events.begin(); e != end; ++e) {
        const int channel = e->Status & 0x0F;
        switch (e->Status & 0xF0) {
        case 0x80: held[channel][e->Data1] = 0; break;
        case 0x90: held[channel][e->Data1] = e->Data2; break;
        case 0xD0: pressure[channel] = &*e; break;
        case 0xE0: wheel[channel] = &*e; break;
        case 0xB0:
        case 0xC0: Send(*e); break;
        default: break;
        }
    }
    for (auto e = end; e != events.end() && e->Tick == tick; ++e)
        if ((e->Status & 0xF0) == 0x80 || ((e->Status & 0xF0) == 0x90 && e->Data2 == 0)) held[e->Status & 0x0F][e->Data1] = 0;
    for (int channel = 0; channel < 16; ++channel) {
        if (wheel[channel]) Send(*wheel[channel]);
        if (pressure[channel]) Send(*pressure[channel]);
        for (int key = 0; key < 128; ++key)
            if (held[channel][key] != 0) fluid_synth_noteon(fluid_->synth, channel, key, held[channel][key]);
    }
    nextEvent_ = static_cast<std::size_t>(end - events.begin());
}

void MidiRenderer::Send(const MidiEvent& e) {
    fluid_synth_t* synth = fluid_->synth;
    const int channel = e.Status & 0x0F;
    switch (e.Status & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth, channel, e.Data1); break;
    case 0x90:
        if (e.Data2 == 0)
            fluid_synth_noteoff(synth, channel, e.Data1);
        else
            fluid_synth_noteon(synth, channel, e.Data1, e.Data2);
        break;
    case 0xA0: fluid_synth_key_pressure(synth, channel, e.Data1, e.Data2); break;
    case 0xB0: fluid_synth_cc(synth, channel, e.Data1, e.Data2); break;
    case 0xC0: fluid_synth_program_change(synth, channel, e.Data1); break;
    case 0xD0: fluid_synth_channel_pressure(synth, channel, e.Data1); break;
    case 0xE0: fluid_synth_pitch_bend(synth, channel, e.Data1 | e.Data2 << 7); break;
    default: break;
    }
}

std::size_t MidiRenderer::Render(std::span<float> out) {
    const auto wanted = static_cast<std::int64_t>(out.size() / channels_);
    const auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(length_ - position_, 0, wanted));
    std::array<float, 2 * 512> stereo;
    const std::size_t events = sequence_ ? sequence_->Events.size() : 0;
    for (std::size_t done = 0; done < count;) {
        while (nextEvent_ < events && eventSamples_[nextEvent_] <= position_) Send(sequence_->Events[nextEvent_++]);
        std::size_t n = std::min<std::size_t>(count - done, stereo.size() / 2);
        if (nextEvent_ < events) n = std::min<std::size_t>(n, static_cast<std::size_t>(eventSamples_[nextEvent_] - position_));
        if (fluid_synth_write_float(fluid_->synth, static_cast<int>(n), stereo.data(), 0, 2, stereo.data(), 1, 2) !=
            FLUID_OK)
            throw MidiRenderError("FluidSynth failed while rendering");
        for (std::size_t i = 0; i < n; ++i) {
            if (channels_ == 2) {
                out[2 * (done + i)] = std::clamp(stereo[2 * i], -1.0f, 1.0f);
                out[2 * (done + i) + 1] = std::clamp(stereo[2 * i + 1], -1.0f, 1.0f);
            } else {
                // Mono is the left channel, not the mean of both: FluidSynth
                // lets the two samples of a SoundFont's stereo pair drift
                // apart in pitch, and their sum beats to silence a few times
                // a second (FluidR3's square lead, the tone voices' sound,
                // does). The conversions leave every channel centred, so
                // the left channel holds each voice whole.
                out[done + i] = std::clamp(stereo[2 * i], -1.0f, 1.0f);
            }
        }
        done += n;
        position_ += static_cast<std::int64_t>(n);
        blockOffset_ = static_cast<int>((static_cast<std::size_t>(blockOffset_) + n) % FluidBlock);
    }
    return count;
}

}  // namespace velmora
