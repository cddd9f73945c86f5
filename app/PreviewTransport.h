// What the preview plays: the song through the chip ("Original") or its
// conversion through FluidSynth ("MIDI"), switched at the same song frame,
// with voices muted, into an AudioOutput.
#pragma once

#include "app/AudioOutput.h"
#include "model/NoteModel.h"
#include "song/SongRegisters.h"
#include "synth/PcmSource.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class PreviewTransport {
public:
    enum class Side { Original, Midi };

    explicit PreviewTransport(std::unique_ptr<AudioOutput> output);
    ~PreviewTransport();
    PreviewTransport(const PreviewTransport&) = delete;
    PreviewTransport& operator=(const PreviewTransport&) = delete;

    // The song and its present conversion (copied; a change of settings
    // gives a new conversion, which plays on from the same frame).
    void SetSong(const SongRegisters& song, const NoteModel& model);
    bool HasSong() const { return song_ != nullptr; }

    // Empty when the transport can play; otherwise why not.
    QString Unavailable() const;
    // Empty when the MIDI side can play; otherwise why not.
    QString MidiUnavailable() const;

    void SetSoundFont(std::optional<std::filesystem::path> soundFont);
    // Takes the first readable SoundFont of `places` (by default where the
    // systems keep a General MIDI one), or none.
    void FindSoundFont(std::optional<std::vector<std::filesystem::path>> places);
    const std::optional<std::filesystem::path>& SoundFont() const { return soundFont_; }

    void Play();
    void Pause();
    bool Playing() const { return playing_; }

    // Switches what is heard at the frame the other side has reached. The
    // MIDI side is made on a worker thread (loading a SoundFont takes most
    // of a second): until it is ready what plays goes on, and the switch
    // happens then; Changed says so.
    void SetSide(Side side);
    Side CurrentSide() const { return side_; }
    // The side asked for last, which may still be loading.
    Side WantedSide() const { return wantMidi_ ? Side::Midi : Side::Original; }
    bool Loading() const { return loading_; }

    // Bit v set: the voice VoiceKind(v) sounds.
    void SetAudibleVoices(std::uint8_t mask);
    std::uint8_t AudibleVoices() const { return audible_; }

    // Moves both sides to `frame`.
    void Seek(double frame);

    // The frame the renderer gives next, and the frame being heard.
    double RenderedFrame() const;
    double HeardFrame() const;

    AudioOutput& Output() { return *output_; }
    // What plays now; null before a song is set.
    PcmSource* Source() { return source_; }

    // Called when the end of the song has been heard.
    std::function<void()> Finished;
    // Called when a MIDI side made in the background took over, or failed.
    std::function<void()> Changed;

private:
    double SecondsPerFrame() const;
    double FrameAt(std::int64_t sample) const;
    // Builds the source of the present side at `frame`; false when it
    // cannot be built (the MIDI side without a SoundFont).
    bool Rebuild(double frame);
    // Starts making the MIDI side of the present conversion and voices.
    void LoadMidi();
    // The conversion, the voices heard or the SoundFont changed.
    void MidiOutdated();
    void MidiLoaded(std::uint64_t generation, std::shared_ptr<PcmSource> midi, Timing time, QString error);
    void SwitchTo(Side side);
    void Restart();
    std::size_t Pull(std::span<std::int16_t> out);

    std::unique_ptr<AudioOutput> output_;
    std::unique_ptr<SongRegisters> song_;
    NoteModel model_;
    std::optional<std::filesystem::path> soundFont_;
    QString midiError_;
    // Both sides are kept, so that switching back and forth only seeks:
    // loading a SoundFont takes a while. The MIDI one is remade when the
    // conversion, the voices heard or the SoundFont change.
    std::unique_ptr<PcmSource> chip_;
    std::shared_ptr<PcmSource> midi_;
    Timing midiTime_;  // of the conversion midi_ plays, which may be older than model_
    bool midiStale_ = true;
    PcmSource* source_ = nullptr;
    bool wantMidi_ = false;
    bool loading_ = false;
    std::uint64_t generation_ = 0;  // of the latest load; older ones are dropped
    // Where finished loads report back, on the window's thread; the worker
    // posts only while it is set.
    struct Loads;
    std::shared_ptr<Loads> loads_;
    Side side_ = Side::Original;
    std::uint8_t audible_ = 0x1F;
    bool playing_ = false;
    double startFrame_ = 0;  // where the output's count of played samples began
};

}  // namespace velmora
