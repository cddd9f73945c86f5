// What the preview plays: the song through the chip ("Original") or its
// conversion through FluidSynth ("MIDI"), rendered on a thread of its own
// and switched at the song position being heard, with voices muted.
#pragma once

#include "app/AudioOutput.h"
#include "model/NoteModel.h"
#include "song/SongRegisters.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class QTimer;

namespace velmora {

class AudioRing;
class SoundFontLoader;

class PreviewTransport {
public:
    enum class Side { Original, Midi };

    explicit PreviewTransport(std::unique_ptr<AudioOutput> output);
    // Returns at once: a SoundFont load in hand is stopped.
    ~PreviewTransport();
    PreviewTransport(const PreviewTransport&) = delete;
    PreviewTransport& operator=(const PreviewTransport&) = delete;

    // The song and its present conversion (copied). A change of settings
    // only swaps the MIDI side's events, heard from the same place; another
    // song starts from its beginning.
    void SetSong(const SongRegisters& song, const NoteModel& model);
    bool HasSong() const { return song_ != nullptr; }

    // Empty when the transport can play; otherwise why not.
    QString Unavailable() const;
    // Empty when the MIDI side can play (or is being made ready); otherwise
    // why not.
    QString MidiUnavailable() const;
    // What went wrong last that the user should know: a SoundFont that
    // could not be read while another plays on, a sound server gone away.
    const QString& Problem() const { return problem_; }

    // The SoundFont is loaded once per file chosen, in the background,
    // while what plays goes on.
    void SetSoundFont(std::optional<std::filesystem::path> soundFont);
    // Takes the first readable SoundFont of `places` (by default where the
    // systems keep a General MIDI one), or none.
    void FindSoundFont(std::optional<std::vector<std::filesystem::path>> places);
    const std::optional<std::filesystem::path>& SoundFont() const { return soundFont_; }

    void Play();
    void Pause();
    bool Playing() const { return playing_; }

    // Switches what is heard at the song position being heard. Before its
    // SoundFont is loaded the MIDI side waits: what plays goes on, and the
    // switch happens once it is ready; Changed says so.
    void SetSide(Side side);
    // The side heard now (or next, when paused).
    Side CurrentSide() const;
    // The side asked for last.
    Side WantedSide() const { return wantMidi_ ? Side::Midi : Side::Original; }
    // A SoundFont is being loaded.
    bool Loading() const;

    // Bit v set: the voice VoiceKind(v) sounds.
    void SetAudibleVoices(std::uint8_t mask);
    std::uint8_t AudibleVoices() const { return audible_; }

    // Moves to `frame`.
    void Seek(double frame);

    // The song frame being heard (where the playhead goes).
    double HeardFrame() const;

    // Waits until the renderer has taken every request made so far and
    // filled its buffer (or reached the end), for the tests and the sound
    // check; false on a timeout.
    bool WaitForSound(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // SoundFont loads begun so far, for the tests.
    int SoundFontLoadsBegun() const;
    // Sample frames of silence the device got because rendering fell behind.
    std::int64_t Dropouts() const;

    AudioOutput& Output() { return *output_; }

    // Called when the end of the song has been heard.
    std::function<void()> Finished;
    // Called when something changed by itself: a SoundFont ready or failed,
    // the side heard, the sound stopped by the device.
    std::function<void()> Changed;

private:
    struct Renderer;
    // The MIDI side's events for the present conversion and voices (and
    // the song, when it is another).
    void SendMidi(std::shared_ptr<const SongRegisters> newSong = nullptr);
    void RequestSoundFont();
    void Poll();

    std::unique_ptr<AudioOutput> output_;
    std::shared_ptr<AudioRing> ring_;
    std::shared_ptr<const SongRegisters> song_;
    NoteModel model_;
    std::optional<std::filesystem::path> soundFont_;
    // The SoundFont the renderer has (or gets next), and the one loading.
    std::optional<std::filesystem::path> loadedSoundFont_;
    std::optional<std::filesystem::path> loadingSoundFont_;
    QString midiError_;
    QString problem_;
    bool wantMidi_ = false;
    bool playing_ = false;
    bool started_ = false;  // the output was started and not stopped since
    bool finished_ = false;  // the end was heard; Play starts again
    std::uint8_t audible_ = 0x1F;
    Side shownSide_ = Side::Original;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<SoundFontLoader> loader_;
    // Receives what the worker threads report, on the window's thread.
    std::unique_ptr<QObject> receiver_;
    QTimer* poll_ = nullptr;
};

}  // namespace velmora
