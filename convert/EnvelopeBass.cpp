#include "convert/EnvelopeBass.h"

#include "convert/ChipPitch.h"
#include "convert/ConversionSettings.h"
#include "frames/FrameDecoder.h"
#include "convert/PeriodToNote.h"
#include "convert/SoundingNote.h"
#include "song/SongRegisters.h"

#include <cmath>
#include <cstdint>

namespace velmora {
namespace {

// Stands for "no note"; any note value of 0 or 1 starts none.
constexpr std::uint8_t NoEnvelopeNote = 1;

// A repeating sawtooth sounds at 16 times the envelope period, a repeating
// triangle (two ramps per cycle) at 32 times; other shapes map it unchanged.
std::uint16_t ShiftedPeriod(std::uint16_t period, std::uint8_t shape) {
    switch (shape) {
    case 8:
    case 12: return static_cast<std::uint16_t>(period << 4);
    case 10:
    case 14: return static_cast<std::uint16_t>(period << 5);
    default: return period;
    }
}

bool AnyVoiceInEnvelopeMode(const FrameDecoder& frame) {
    return frame.InEnvelopeMode(0) || frame.InEnvelopeMode(1) || frame.InEnvelopeMode(2);
}

// The classic bass: the 12 low bits of the period, shifted for the repeating
// shapes, any shape a note, every shape write a new one.
void ConvertClassicBass(const SongRegisters& store, const ConversionSettings& settings,
                        SoundingNote& sounding) {
    NoteMapping noteOf(settings.CenterFrequency);
    FrameDecoder frame(store, ChipClockHz(store, settings), FrameRateHz(store));
    std::uint8_t prevNote = 0;
    for (std::int32_t i = 0; i < store.FrameCount; ++i) {
        frame.Enter(i);
        // Writing the shape register restarts the envelope on the chip.
        bool strike = frame.Envelope().Restarted();
        std::uint16_t period = 0;
        if (AnyVoiceInEnvelopeMode(frame))
            period = ShiftedPeriod(static_cast<std::uint16_t>(frame.Envelope().Period() & 0x0FFF),
                                   frame.Envelope().Shape());
        // A triangle period of 2048 wraps to 0, which has no pitch either.
        const std::uint8_t note = period == 0 ? NoEnvelopeNote : noteOf(period);
        if (note != prevNote) strike = true;
        if (strike) {
            sounding.Stop(i);
            if (note > NoEnvelopeNote) sounding.Start(i, static_cast<std::uint8_t>(note + settings.NoteOffset), 127);
        }
        prevNote = note;
    }
    sounding.Stop(store.FrameCount);
}

// The bass as it buzzes: only a repeating shape has a pitch, with all 16
// bits of the period; it sounds while a voice plays the envelope.
void ConvertBuzzingBass(const SongRegisters& store, const ConversionSettings& settings,
                        SoundingNote& sounding) {
    ChipPitch pitch(store, settings);
    FrameDecoder frame(store, ChipClockHz(store, settings), FrameRateHz(store));
    const EnvelopeState& envelope = frame.Envelope();
    int prevKey = -1;
    for (std::int32_t i = 0; i < store.FrameCount; ++i) {
        frame.Enter(i);
        const bool buzzing = AnyVoiceInEnvelopeMode(frame) && envelope.Repeating() && envelope.Period() > 0;
        const double exact = buzzing ? pitch.Envelope(envelope.Period(), envelope.Shape()) : NAN;
        const int key = buzzing ? ChipPitch::Nearest(exact) : -1;
        if (key < 0 || key > 127) {
            sounding.Stop(i);
        } else {
            const bool moved = settings.Bends ? !sounding.Reaches(exact) : key != prevKey;
            // A restarted ramp of a repeating shape is no new note: buzzers
            // often rewrite the shape every frame.
            if (!sounding.Playing() || moved) {
                sounding.Stop(i);
                sounding.Start(i, key, 127);
            }
            if (settings.Bends) sounding.Bend(i, exact);
        }
        prevKey = sounding.Playing() ? sounding.Key() : -1;
    }
    sounding.Stop(store.FrameCount);
}

}  // namespace

std::vector<Note> ConvertEnvelopeBass(const SongRegisters& store, const ConversionSettings& settings) {
    std::vector<Note> notes;
    SoundingNote sounding(notes, settings.Bends ? settings.BendRange : 0, settings.BendThreshold);
    const bool classic = settings.Tuning == TuningMode::Center && !settings.Bends && !settings.EndAtSilence;
    if (classic)
        ConvertClassicBass(store, settings, sounding);
    else
        ConvertBuzzingBass(store, settings, sounding);
    return notes;
}

}  // namespace velmora
