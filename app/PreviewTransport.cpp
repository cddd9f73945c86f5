// The preview's transport.
#include "app/PreviewTransport.h"

#include "app/AudioRing.h"
#include "convert/ConversionSettings.h"
#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "midi/NoteModelWriter.h"
#include "synth/ChipRenderer.h"
#include "synth/MidiTiming.h"
#if VELMORA_HAVE_MIDI_RENDERER
#include "app/SoundFontLoader.h"
#include "synth/MidiRenderer.h"
#endif

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stop_token>
#include <thread>

namespace velmora {

namespace {

// The sound rendered ahead: what the device pulls only copies from it, so
// a busy moment of the renderer's thread goes unheard.
constexpr int RingMilliseconds = 500;
// Rendered at a time.
constexpr std::size_t BlockFrames = 1024;
// Of the old side, this much stays queued at a switch while playing, so
// that the new side is rendered before the device runs dry (a seek of the
// MIDI side replays the file's controllers up to there).
constexpr int LeadMilliseconds = 60;
// How often the window's thread looks at what the threads did.
constexpr int PollMilliseconds = 30;

}  // namespace

// The thread that renders: the only one that touches the chip and the
// synthesizer. The window's thread posts requests, which are merged until
// taken: a request overtaken by a newer one is never carried out.
struct PreviewTransport::Renderer {
    struct Requests {
        std::shared_ptr<const SongRegisters> Song;
        std::shared_ptr<const MidiSequence> Midi;
        double SecondsPerFrame = 0.02;  // how long a song frame plays in Midi
#if VELMORA_HAVE_MIDI_RENDERER
        std::unique_ptr<MidiRenderer> Synth;
#endif
        std::optional<std::uint8_t> Mask;
        std::optional<Side> WantedSide;
        std::optional<double> Seek;
    };

    Renderer(std::shared_ptr<AudioRing> ring, int sampleRate, int channels)
        : ring_(std::move(ring)), sampleRate_(sampleRate), channels_(channels),
          thread_([this](std::stop_token stop) { Run(stop); })
    {
    }

    ~Renderer()
    {
        thread_.request_stop();
        thread_.join();
#if VELMORA_HAVE_MIDI_RENDERER
        // Freeing a SoundFont's samples takes a while: closing does not wait.
        if (midi_)
            std::thread([synth = std::move(midi_)] {}).detach();
#endif
    }

    template <typename Edit>
    void Post(Edit&& edit)
    {
        const std::lock_guard lock(mutex_);
        edit(requests_);
        pending_ = true;
        ++posted_;
        wake_.notify_all();
    }

    bool Idle() const
    {
        const std::lock_guard lock(mutex_);
        return !pending_ && taken_ == posted_ && !applying_;
    }

    std::atomic<bool> Playing = false;
    std::atomic<Side> Heard = Side::Original;
    std::atomic<bool> HasSource = false;

private:
    void Run(std::stop_token stop)
    {
        RunBeforeOrdinaryWork();
        std::unique_lock lock(mutex_);
        while (!stop.stop_requested()) {
            // The device drains the ring without telling: looked at often.
            wake_.wait_for(lock, stop, std::chrono::milliseconds(5), [this] { return pending_; });
            if (stop.stop_requested())
                break;
            if (pending_) {
                Requests requests = std::move(requests_);
                requests_ = Requests{};
                pending_ = false;
                taken_ = posted_;
                applying_ = true;
                lock.unlock();
                Apply(requests);
                lock.lock();
                applying_ = false;
                continue;
            }
            lock.unlock();
            while (!stop.stop_requested() && Fill())
                if (Pending())
                    break;
            lock.lock();
        }
    }

    bool Pending() const
    {
        const std::lock_guard lock(mutex_);
        return pending_;
    }

    void Apply(Requests& requests)
    {
        std::optional<double> seek = requests.Seek;
        bool changed = false;  // what is heard from the present position changes
        if (requests.Song) {
            song_ = std::move(requests.Song);
            chip_ = std::make_unique<ChipRenderer>(*song_, sampleRate_, channels_);
            chip_->SetVoiceMask(mask_);
            if (!seek)
                seek = 0;
        }
        if (requests.Mask) {
            mask_ = *requests.Mask;
            if (chip_)
                chip_->SetVoiceMask(mask_);
            changed = true;
        }
#if VELMORA_HAVE_MIDI_RENDERER
        if (requests.Synth) {
            // The old synthesizer goes here, off the window's thread.
            midi_ = std::move(requests.Synth);
            midiPlaysEvents_ = false;
            changed = changed || wanted_ == Side::Midi;
        }
        if (requests.Midi) {
            midiEvents_ = std::move(requests.Midi);
            secondsPerFrame_ = requests.SecondsPerFrame;
            midiPlaysEvents_ = false;
            changed = changed || wanted_ == Side::Midi;
        }
        if (midi_ && midiEvents_ && !midiPlaysEvents_) {
            midi_->SetMidi(midiEvents_, secondsPerFrame_);
            midiPlaysEvents_ = true;
        }
#endif
        if (requests.WantedSide)
            wanted_ = *requests.WantedSide;
        PcmSource* next = chip_.get();
#if VELMORA_HAVE_MIDI_RENDERER
        if (wanted_ == Side::Midi && midi_ && midiPlaysEvents_)
            next = midi_.get();
#endif
        changed = changed || next != source_;
        double frame = 0;
        if (seek) {
            frame = *seek;
            ring_->Reset(frame);
        } else if (changed) {
            // From where the sound queued for the device ends: what is
            // heard goes on without a jump.
            const int lead = Playing ? sampleRate_ * LeadMilliseconds / 1000 : 0;
            frame = ring_->Cut(std::size_t(lead));
        } else {
            return;
        }
        source_ = next;
        Heard = source_ && source_ != chip_.get() ? Side::Midi : Side::Original;
        HasSource = source_ != nullptr;
        if (source_ && song_)
            SeekToFrame(*source_, std::clamp(frame, 0.0, double(std::max(song_->FrameCount - 1, 0))));
    }

    // Renders one block when there is room; false when there is nothing to do.
    bool Fill()
    {
        if (!source_ || ring_->Ended() || ring_->Room() < BlockFrames)
            return false;
        block_.resize(BlockFrames * std::size_t(channels_));
        const double first = source_->FrameAt(source_->Position());
        std::size_t got = 0;
        try {
            got = source_->Render(std::span<std::int16_t>(block_));
        } catch (const std::exception&) {
            // FluidSynth failing halfway: that side ends here.
        }
        const double last = source_->FrameAt(source_->Position());
        ring_->Push(std::span<const std::int16_t>(block_).first(got * std::size_t(channels_)), first,
                    got > 0 ? (last - first) / double(got) : 0);
        if (got < BlockFrames)
            ring_->MarkEnded();
        return true;
    }

    std::shared_ptr<AudioRing> ring_;
    const int sampleRate_;
    const int channels_;

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    Requests requests_;
    bool pending_ = false;
    bool applying_ = false;
    std::uint64_t posted_ = 0;
    std::uint64_t taken_ = 0;

    // The thread's own.
    std::shared_ptr<const SongRegisters> song_;
    std::unique_ptr<ChipRenderer> chip_;
#if VELMORA_HAVE_MIDI_RENDERER
    std::unique_ptr<MidiRenderer> midi_;
#endif
    std::shared_ptr<const MidiSequence> midiEvents_;
    double secondsPerFrame_ = 0.02;
    bool midiPlaysEvents_ = false;
    Side wanted_ = Side::Original;
    std::uint8_t mask_ = 0x1F;
    PcmSource* source_ = nullptr;
    std::vector<std::int16_t> block_;

    std::jthread thread_;  // last: starts once the rest is made, stops first
};

PreviewTransport::PreviewTransport(std::unique_ptr<AudioOutput> output)
    : output_(std::move(output)), receiver_(std::make_unique<QObject>())
{
    const int rate = std::max(output_->SampleRate(), 8000);
    const int channels = std::clamp(output_->Channels(), 1, 2);
    ring_ = std::make_shared<AudioRing>(channels, std::size_t(rate) * RingMilliseconds / 1000);
    renderer_ = std::make_unique<Renderer>(ring_, rate, channels);
#if VELMORA_HAVE_MIDI_RENDERER
    loader_ = std::make_unique<SoundFontLoader>([receiver = receiver_.get(), this] {
        QMetaObject::invokeMethod(receiver, [this] { Poll(); }, Qt::QueuedConnection);
    });
#endif
    poll_ = new QTimer(receiver_.get());
    poll_->setInterval(PollMilliseconds);
    QObject::connect(poll_, &QTimer::timeout, receiver_.get(), [this] { Poll(); });
}

PreviewTransport::~PreviewTransport()
{
    // The load in hand stops within a few megabytes read; nothing waits
    // for a whole SoundFont.
    loader_.reset();
    output_->Stop();
    renderer_.reset();
    receiver_.reset();
}

void PreviewTransport::SetSong(const SongRegisters& song, const NoteModel& model)
{
    // Settings change the conversion, seldom the song: the chip plays on
    // undisturbed unless the song itself is another.
    const bool sameSong = song_ && song_->FrameCount == song.FrameCount && song_->ClockHz == song.ClockHz &&
                          song_->FrameRate == song.FrameRate &&
                          std::memcmp(song_->Registers.data(), song.Registers.data(), sizeof song.Registers) == 0;
    model_ = model;
    if (!sameSong) {
        song_ = std::make_shared<const SongRegisters>(song);
        finished_ = false;
    }
    SendMidi(sameSong ? nullptr : song_);
    RequestSoundFont();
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
    if (!loadedSoundFont_ && !loadingSoundFont_)
        return midiError_;
    return {};
#else
    return QStringLiteral("This build of Velmora plays no MIDI (it was built without FluidSynth)");
#endif
}

void PreviewTransport::SetSoundFont(std::optional<std::filesystem::path> soundFont)
{
    soundFont_ = std::move(soundFont);
    midiError_.clear();
    problem_.clear();
    RequestSoundFont();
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

void PreviewTransport::RequestSoundFont()
{
#if VELMORA_HAVE_MIDI_RENDERER
    if (!soundFont_ || !Unavailable().isEmpty() || soundFont_ == loadedSoundFont_ || soundFont_ == loadingSoundFont_)
        return;
    loader_->Load(*soundFont_, std::max(output_->SampleRate(), 8000), std::clamp(output_->Channels(), 1, 2));
    loadingSoundFont_ = soundFont_;
    poll_->start();
#endif
}

void PreviewTransport::SendMidi(std::shared_ptr<const SongRegisters> newSong)
{
    // Muted voices are converted with no notes: their tracks stay, silent.
    MemorySink bytes;
    MidiWriter writer;
    if ((audible_ & AllVoices) == AllVoices) {
        WriteNoteModel(model_, writer, bytes);
    } else {
        NoteModel heard = model_;
        for (std::size_t v = 0; v < VoiceCount; ++v)
            if ((audible_ & (1u << v)) == 0)
                heard.Voices[v].Notes.clear();
        WriteNoteModel(heard, writer, bytes);
    }
    auto sequence = std::make_shared<const MidiSequence>(ReadMidiSequence(bytes.Bytes()));
    // One request, so that the renderer never plays the events of one song
    // over the chip of another.
    renderer_->Post([newSong, sequence, seconds = model_.Time.SecondsPerFrame(), mask = audible_](Renderer::Requests& r) {
        if (newSong)
            r.Song = newSong;
        r.Midi = sequence;
        r.SecondsPerFrame = seconds;
        r.Mask = mask;
    });
}

void PreviewTransport::Play()
{
    if (playing_ || !song_ || !Unavailable().isEmpty())
        return;
    if (finished_) {
        // Played to the end before: from the start again.
        renderer_->Post([](Renderer::Requests& r) { r.Seek = 0; });
        finished_ = false;
    }
    problem_.clear();
    renderer_->Playing = true;
    if (started_) {
        output_->Resume();
    } else {
        output_->Start([ring = ring_](std::span<std::int16_t> out) { return ring->Pull(out); });
        started_ = true;
    }
    playing_ = true;
    poll_->start();
}

void PreviewTransport::Pause()
{
    if (!playing_)
        return;
    output_->Pause();
    playing_ = false;
    renderer_->Playing = false;
}

void PreviewTransport::SetSide(Side side)
{
    if (!song_ || (side == Side::Midi && !MidiUnavailable().isEmpty()))
        return;
    wantMidi_ = side == Side::Midi;
    renderer_->Post([side](Renderer::Requests& r) { r.WantedSide = side; });
    poll_->start();
}

PreviewTransport::Side PreviewTransport::CurrentSide() const
{
    return renderer_->Heard;
}

bool PreviewTransport::Loading() const
{
    return loadingSoundFont_.has_value();
}

void PreviewTransport::SetAudibleVoices(std::uint8_t mask)
{
    if (mask == audible_)
        return;
    audible_ = mask;
    if (song_)
        SendMidi();
}

void PreviewTransport::Seek(double frame)
{
    if (!song_)
        return;
    finished_ = false;
    renderer_->Post([frame](Renderer::Requests& r) { r.Seek = frame; });
}

double PreviewTransport::HeardFrame() const
{
    return ring_->FrameHeard(started_ ? output_->Held() : 0);
}

bool PreviewTransport::WaitForSound(std::chrono::milliseconds timeout) const
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (renderer_->Idle() && (!renderer_->HasSource || ring_->Ended() || ring_->Room() < BlockFrames))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

int PreviewTransport::SoundFontLoadsBegun() const
{
#if VELMORA_HAVE_MIDI_RENDERER
    return loader_->Begun();
#else
    return 0;
#endif
}

std::int64_t PreviewTransport::Dropouts() const
{
    return ring_->Dropouts();
}

void PreviewTransport::Poll()
{
    bool changed = false;
#if VELMORA_HAVE_MIDI_RENDERER
    if (auto result = loader_->Take()) {
        loadingSoundFont_.reset();
        const QString file = QString::fromStdU16String(result->File.u16string());
        if (result->Synth) {
            loadedSoundFont_ = result->File;
            midiError_.clear();
            renderer_->Post([synth = std::move(result->Synth)](Renderer::Requests& r) mutable { r.Synth = std::move(synth); });
        } else if (loadedSoundFont_) {
            // The one loaded before plays on.
            problem_ = QString::fromStdString(result->Error) + QStringLiteral("; the MIDI side keeps ") +
                       QString::fromStdU16String(loadedSoundFont_->filename().u16string());
            soundFont_ = loadedSoundFont_;
        } else {
            midiError_ = QString::fromStdString(result->Error);
            problem_ = midiError_;
            if (wantMidi_) {
                wantMidi_ = false;
                renderer_->Post([](Renderer::Requests& r) { r.WantedSide = Side::Original; });
            }
        }
        changed = true;
    }
#endif
    if (started_ && !output_->Failure().isEmpty()) {
        problem_ = output_->Failure();
        playing_ = false;
        started_ = false;
        renderer_->Playing = false;
        changed = true;
    }
    if (playing_ && ring_->Ended() && ring_->Buffered() == 0 && output_->Held() == 0 && renderer_->Idle()) {
        playing_ = false;
        renderer_->Playing = false;
        output_->Stop();
        started_ = false;
        finished_ = true;
        if (Finished)
            Finished();
    }
    if (CurrentSide() != shownSide_) {
        shownSide_ = CurrentSide();
        changed = true;
    }
    if (!playing_ && !Loading() && CurrentSide() == WantedSide() && renderer_->Idle())
        poll_->stop();
    if (changed && Changed)
        Changed();
}

}  // namespace velmora
