#include "convert/EnvelopeBass.h"

#include "convert/ConversionSettings.h"
#include "convert/PeriodToNote.h"
#include "convert/SoundingNote.h"
#include "song/SongRegisters.h"

#include <cstdint>

namespace velmora {
namespace {

constexpr std::uint8_t NoShapeWrite = 255;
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

}  // namespace

void ConvertEnvelopeBass(const SongRegisters& store, const ConversionSettings& settings,
                         MidiWriter& writer) {
    const auto& reg = store.Registers;
    NoteMapping noteOf(settings.CenterFrequency);
    SoundingNote sounding(writer);
    std::uint8_t shape = 0;
    std::uint8_t prevNote = 0;
    for (std::int32_t i = 0; i < store.FrameCount; ++i) {
        bool strike = false;
        // Writing the shape register restarts the envelope on the chip.
        if (reg[13][i] != NoShapeWrite) {
            strike = true;
            shape = reg[13][i] & 0x0F;
        }
        std::uint16_t period = 0;
        if (((reg[8][i] | reg[9][i] | reg[10][i]) & 0x10) != 0)
            period = ShiftedPeriod(static_cast<std::uint16_t>(reg[11][i] | (reg[12][i] & 0x0F) << 8),
                                   shape);
        // A triangle period of 2048 wraps to 0, which has no pitch either.
        const std::uint8_t note = period == 0 ? NoEnvelopeNote : noteOf(period);
        if (note != prevNote) strike = true;
        if (strike) {
            sounding.Stop();
            if (note > NoEnvelopeNote)
                sounding.Start(static_cast<std::uint8_t>(note + settings.NoteOffset), 127);
        }
        prevNote = note;
        writer.PendingTicks += settings.TicksPerFrame;
    }
    sounding.Stop();
}

}  // namespace velmora
