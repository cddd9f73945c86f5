// The one note a voice track may have sounding, shared by the voice converters.
#pragma once

#include "midi/MidiWriter.h"

#include <cstdint>

namespace velmora {

class SoundingNote {
public:
    explicit SoundingNote(MidiWriter& writer) : writer_(writer) {}

    bool Playing() const { return playing_; }

    // A note-on with velocity 0 ends the sounding note, if any.
    void Stop() {
        if (!playing_) return;
        writer_.WriteChannelEvent(NoteOnEvent, note_, 0);
        playing_ = false;
    }

    // Strikes MIDI note `note`. A number above 127 has no MIDI note: it is
    // skipped and nothing sounds.
    void Start(std::uint8_t note, std::uint8_t velocity) {
        if (note > 127) return;
        note_ = note;
        writer_.WriteChannelEvent(NoteOnEvent, note_, velocity);
        playing_ = true;
    }

private:
    MidiWriter& writer_;
    bool playing_ = false;
    std::uint8_t note_ = 0;
};

}  // namespace velmora
