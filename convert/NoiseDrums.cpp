#include "convert/NoiseDrums.h"

#include "convert/ConversionSettings.h"
#include "convert/SoundingNote.h"
#include "song/SongRegisters.h"

#include <cstdint>

namespace velmora {

void ConvertNoise(const SongRegisters& store, const ConversionSettings& settings,
                  MidiWriter& writer) {
    const auto& reg = store.Registers;
    SoundingNote sounding(writer);
    std::uint8_t prevNoise = 0;
    for (std::int32_t i = 0; i < store.FrameCount; ++i) {
        const std::uint8_t noise = reg[6][i] & 0x1F;
        // The noise is one voice, whichever channels mix it in (a clear bit
        // turns it on), and it counts even at volume 0.
        const bool noiseOn = (reg[7][i] & 0x38) != 0x38;
        const bool strike = noise != prevNoise || noiseOn != sounding.Playing();
        if (strike) {
            sounding.Stop();
            // One semitone per period step: 60 down to 29.
            if (noiseOn) sounding.Start(static_cast<std::uint8_t>(60 - noise), 127);
        }
        prevNoise = noise;
        writer.PendingTicks += settings.TicksPerFrame;
    }
    sounding.Stop();
}

}  // namespace velmora
