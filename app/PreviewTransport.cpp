// The preview's transport.
#include "app/PreviewTransport.h"

#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "midi/NoteModelWriter.h"
#include "synth/ChipRenderer.h"
#if VELMORA_HAVE_MIDI_RENDERER
#include "synth/MidiRenderer.h"
#endif

#include <QObject>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace velmora {

struct PreviewTransport::Loads {
    std::mutex mutex;
    std::unique_ptr<QObject> receiver = std::make_unique<QObject>();
};

PreviewTransport::PreviewTransport(std::unique_ptr<AudioOutput> output)
    : output_(std::move(output)), loads_(std::make_shared<Loads>())
{
    output_->Finished = [this] {
        playing_ = false;
        if (Finished)
            Finished();
    };
}

PreviewTransport::~PreviewTransport()
{
    output_->Stop();
    // A load still running finds no one to tell; what it posted is dropped
    // with the receiver.
    const std::lock_guard lock(loads_->mutex);
    loads_->receiver.reset();
}

void PreviewTransport::SetSong(const SongRegisters& song, const NoteModel& model)
{
    const double frame = song_ ? RenderedFrame() : 0;
    // Settings change the conversion, seldom the song: the chip plays on
    // undisturbed unless the song itself is another.
    const bool sameSong = song_ && song_->FrameCount == song.FrameCount && song_->ClockHz == song.ClockHz &&
                          song_->FrameRate == song.FrameRate &&
                          std::memcmp(song_->Registers.data(), song.Registers.data(), sizeof song.Registers) == 0;
    model_ = model;
    if (!sameSong) {
        // Until the new song's MIDI side is ready its chip plays.
        source_ = nullptr;
        chip_.reset();
        midi_.reset();
        song_ = std::make_unique<SongRegisters>(song);
        side_ = Side::Original;
    }
    MidiOutdated();
    if (sameSong && source_)
        return;
    Rebuild(sameSong ? frame : 0);
    if (playing_)
        Restart();
}

QString PreviewTransport::Unavailable() const
{
    return output_->Unavailable();
}

QString PreviewTransport::MidiUnavailable() const
{
#if VELMORA_HAVE_MIDI_RENDERER
    if (!soundFont_)
        return QStringLiteral("No General MIDI SoundFont was found: install the package "
                              "fluid-soundfont-gm or choose a SoundFont file");
    return midiError_;
#else
    return QStringLiteral("This build of Velmora plays no MIDI (it was built without FluidSynth)");
#endif
}

void PreviewTransport::SetSoundFont(std::optional<std::filesystem::path> soundFont)
{
    soundFont_ = std::move(soundFont);
    midiError_.clear();
    MidiOutdated();
}

void PreviewTransport::FindSoundFont(std::optional<std::vector<std::filesystem::path>> places)
{
#if VELMORA_HAVE_MIDI_RENDERER
    const auto searched = places.value_or(DefaultSoundFontPlaces());
    SetSoundFont(velmora::FindSoundFont(searched));
#else
    (void)places;
#endif
}

void PreviewTransport::Play()
{
    if (playing_ || !song_ || !Unavailable().isEmpty())
        return;
    if (!source_ || source_->Position() >= source_->Length())
        Rebuild(source_ ? 0 : RenderedFrame());
    playing_ = true;
    Restart();
}

void PreviewTransport::Pause()
{
    if (!playing_)
        return;
    const double heard = HeardFrame();
    output_->Stop();
    playing_ = false;
    // What the device had buffered but not played yet is heard on resuming.
    if (source_ && RenderedFrame() - heard > 1)
        Rebuild(heard);
}

void PreviewTransport::SetSide(Side side)
{
    if (!song_)
        return;
    if (side == Side::Midi && !MidiUnavailable().isEmpty())
        return;
    wantMidi_ = side == Side::Midi;
    if (side == Side::Midi && (!midi_ || midiStale_)) {
        if (!loading_)
            LoadMidi();
        return;
    }
    SwitchTo(side);
}

void PreviewTransport::SwitchTo(Side side)
{
    if (side == side_)
        return;
    const double frame = playing_ ? HeardFrame() : RenderedFrame();
    side_ = side;
    Rebuild(frame);
    if (playing_)
        Restart();
}

void PreviewTransport::SetAudibleVoices(std::uint8_t mask)
{
    if (mask == audible_)
        return;
    audible_ = mask;
    if (chip_)
        static_cast<ChipRenderer&>(*chip_).SetVoiceMask(mask);
    MidiOutdated();
}

void PreviewTransport::MidiOutdated()
{
    midiStale_ = true;
    // The MIDI side heard now plays on until the new one is ready; one not
    // wanted now is not made at all.
    if (wantMidi_) {
        LoadMidi();
    } else if (loading_) {
        ++generation_;
        loading_ = false;
    }
}

void PreviewTransport::Seek(double frame)
{
    if (!song_)
        return;
    Rebuild(frame);
    if (playing_)
        Restart();
}

void PreviewTransport::LoadMidi()
{
#if VELMORA_HAVE_MIDI_RENDERER
    if (!song_ || !soundFont_ || !Unavailable().isEmpty())
        return;
    // Muted voices are converted with no notes: their tracks stay, silent.
    NoteModel heard = model_;
    for (std::size_t v = 0; v < VoiceCount; ++v)
        if ((audible_ & (1u << v)) == 0)
            heard.Voices[v].Notes.clear();
    MemorySink bytes;
    MidiWriter writer;
    WriteNoteModel(heard, writer, bytes);
    const std::uint64_t generation = ++generation_;
    loading_ = true;
    QThreadPool::globalInstance()->start(
        [this, loads = loads_, generation, midi = bytes.Bytes(), soundFont = *soundFont_,
         rate = output_->SampleRate(), channels = output_->Channels(), time = model_.Time] {
            std::shared_ptr<PcmSource> renderer;
            QString error;
            try {
                renderer = std::make_shared<MidiRenderer>(midi, soundFont, rate, channels, time.SecondsPerFrame());
            } catch (const MidiRenderError& e) {
                error = QString::fromStdString(e.what());
            }
            const std::lock_guard lock(loads->mutex);
            if (loads->receiver)
                QMetaObject::invokeMethod(
                    loads->receiver.get(),
                    [this, generation, renderer, time, error] { MidiLoaded(generation, renderer, time, error); },
                    Qt::QueuedConnection);
        });
#endif
}

void PreviewTransport::MidiLoaded(std::uint64_t generation, std::shared_ptr<PcmSource> midi, Timing time,
                                  QString error)
{
    if (generation != generation_)
        return;  // a later load is on its way
    loading_ = false;
    if (!midi) {
        midiError_ = error;
        wantMidi_ = false;
        SwitchTo(Side::Original);
    } else {
        const double frame = playing_ ? HeardFrame() : RenderedFrame();
        midi_ = std::move(midi);
        midiTime_ = time;
        midiStale_ = false;
        if (wantMidi_) {
            side_ = Side::Midi;
            Rebuild(frame);
            if (playing_)
                Restart();
        }
    }
    if (Changed)
        Changed();
}

double PreviewTransport::SecondsPerFrame() const
{
    if (side_ == Side::Midi)
        return midiTime_.SecondsPerFrame();
    return 1.0 / std::max<int>(song_ ? song_->FrameRate : 50, 1);
}

double PreviewTransport::FrameAt(std::int64_t sample) const
{
    if (!source_)
        return 0;
    return double(sample) / source_->SampleRate() / SecondsPerFrame();
}

double PreviewTransport::RenderedFrame() const
{
    return source_ ? FrameAt(source_->Position()) : startFrame_;
}

double PreviewTransport::HeardFrame() const
{
    if (!playing_ || !source_)
        return RenderedFrame();
    return std::min(startFrame_ + output_->Played() / double(source_->SampleRate()) / SecondsPerFrame(),
                    RenderedFrame());
}

bool PreviewTransport::Rebuild(double frame)
{
    const auto whole = std::int32_t(std::clamp(std::floor(frame), 0.0, double(std::max(song_->FrameCount - 1, 0))));
    if (!Unavailable().isEmpty()) {
        // Nothing to play into: only the place is kept.
        source_ = nullptr;
        startFrame_ = whole;
        return false;
    }
    if (side_ == Side::Midi && midi_) {
        source_ = midi_.get();
    } else {
        side_ = Side::Original;
        if (!chip_) {
            auto chip = std::make_unique<ChipRenderer>(*song_, output_->SampleRate(), output_->Channels());
            chip->SetVoiceMask(audible_);
            chip_ = std::move(chip);
        }
        source_ = chip_.get();
    }
    source_->Seek(whole);
    startFrame_ = RenderedFrame();
    return true;
}

void PreviewTransport::Restart()
{
    startFrame_ = RenderedFrame();
    output_->Start([this](std::span<std::int16_t> out) { return Pull(out); });
}

std::size_t PreviewTransport::Pull(std::span<std::int16_t> out)
{
    return source_ ? source_->Render(out) : 0;
}

}  // namespace velmora
