#include "convert/ToneChannel.h"

#include "convert/ChipPitch.h"
#include "convert/ConversionSettings.h"
#include "convert/SoundingNote.h"
#include "convert/VelocityTable.h"
#include "frames/FrameDecoder.h"
#include "song/SongRegisters.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace velmora {
namespace {

// The classic rules: a note ends when its pitch or volume changes as below,
// silence only once the note has lasted `Sensitivity` frames.
void ConvertWithClassicEnds(const SongRegisters& store, const ConversionSettings& settings, int channel,
                            SoundingNote& sounding) {
    const std::int32_t frames = store.FrameCount;
    std::uint8_t maxVolume = 0;
    FrameDecoder levels(store, ChipClockHz(store, settings), FrameRateHz(store));
    for (std::int32_t i = 0; i < frames; ++i) {
        levels.Enter(i);
        maxVolume = std::max(maxVolume, levels.FixedLevel(channel));
    }

    ChipPitch pitch(store, settings);
    FrameDecoder frame(store, ChipClockHz(store, settings), FrameRateHz(store));
    int prevNote = 0;
    std::uint8_t prevVolume = 0;
    // The frame of the track's last event: where silence is measured from.
    std::int32_t lastEvent = 0;
    for (std::int32_t i = 0; i < frames; ++i) {
        frame.Enter(i);
        const std::uint16_t period = frame.TonePeriod(channel);
        // The classic conversion hears the level alone; an envelope only
        // with EnvelopeVoices.
        auto volume = static_cast<std::uint8_t>(settings.EnvelopeVoices ? frame.ChannelVolume(channel)
                                                                        : frame.FixedLevel(channel));
        const int note = pitch.ToneNoteId(period);
        bool strike = false;
        if (!frame.ToneOn(channel)) {
            volume = 0;
            if (sounding.Playing()) strike = true;
        }
        const double exact = period > 0 ? pitch.Tone(period) : 0.0;
        if (note != prevNote && !(period > 0 && sounding.Reaches(exact))) strike = true;
        if (i - lastEvent > settings.Sensitivity && volume == 0 && prevVolume != 0) strike = true;
        if (volume != 0 && prevVolume == 0) strike = true;
        if (volume == maxVolume && prevVolume < maxVolume && note == prevNote) strike = true;
        if (strike) {
            if (sounding.Playing()) {
                sounding.Stop(i);
                lastEvent = i;
            }
            const std::uint8_t velocity = VelocityTable[volume];
            if (velocity > 0 && period > 0) {
                sounding.Start(i, settings.Bends ? ChipPitch::Nearest(exact) : pitch.Key(note), velocity);
                if (sounding.Playing()) lastEvent = i;
            }
        }
        if (settings.Bends && sounding.Playing() && period > 0) sounding.Bend(i, exact);
        prevNote = note;
        prevVolume = volume;
    }
    sounding.Stop(frames);
}

// Notes end in the frame the voice falls silent and start where it is
// struck: from silence, by a re-attack of the volume, or by a restart of a
// one-shot envelope that is its volume (buzzers restart repeating shapes
// every frame without being heard as struck).
void ConvertWithSilenceEnds(const SongRegisters& store, const ConversionSettings& settings, int channel,
                            SoundingNote& sounding) {
    ChipPitch pitch(store, settings);
    FrameDecoder frame(store, ChipClockHz(store, settings), FrameRateHz(store));
    int prevNote = ChipPitch::NoNote;
    int prevVolume = 0;
    for (std::int32_t i = 0; i < store.FrameCount; ++i) {
        frame.Enter(i);
        const std::uint16_t period = frame.TonePeriod(channel);
        // Without EnvelopeVoices a voice in envelope mode stays silent.
        const int volume = frame.InEnvelopeMode(channel) && !settings.EnvelopeVoices ? 0 : frame.ToneVolume(channel);

        const int note = pitch.ToneNoteId(period);
        const double exact = period > 0 ? pitch.Tone(period) : 0.0;
        if (volume == 0) {
            sounding.Stop(i);
        } else {
            const bool struck = IsStruck(prevVolume, volume, frame.OneShotRestart(channel));
            const bool moved = settings.Bends ? !sounding.Reaches(exact) : note != prevNote;
            if (struck || moved) {
                sounding.Stop(i);
                sounding.Start(i, settings.Bends ? ChipPitch::Nearest(exact) : pitch.Key(note),
                               VelocityTable[volume]);
            }
            if (settings.Bends && sounding.Playing()) sounding.Bend(i, exact);
        }
        prevNote = note;
        prevVolume = sounding.Playing() ? volume : 0;
    }
    sounding.Stop(store.FrameCount);
}

}  // namespace

std::vector<Note> ConvertToneChannel(const SongRegisters& store, const ConversionSettings& settings,
                                     int channel) {
    std::vector<Note> notes;
    SoundingNote sounding(notes, settings.Bends ? settings.BendRange : 0, settings.BendThreshold);
    if (settings.EndAtSilence)
        ConvertWithSilenceEnds(store, settings, channel, sounding);
    else
        ConvertWithClassicEnds(store, settings, channel, sounding);
    return notes;
}

}  // namespace velmora
