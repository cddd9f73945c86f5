#include "convert/NoiseDrums.h"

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

// One semitone per period step: 60 down to 29.
int NoiseKey(std::uint8_t noise) { return 60 - noise; }

}  // namespace

std::vector<Note> ConvertNoise(const SongRegisters& store, const ConversionSettings& settings) {
    std::vector<Note> notes;
    SoundingNote sounding(notes);
    std::uint8_t prevNoise = 0;
    if (!settings.EndAtSilence) {
        FrameDecoder frame(store, ChipClockHz(store, settings), FrameRateHz(store));
        for (std::int32_t i = 0; i < store.FrameCount; ++i) {
            frame.Enter(i);
            const std::uint8_t noise = frame.NoisePeriod();
            // The noise is one voice, whichever channels mix it in, and it
            // counts even at volume 0.
            const bool noiseOn = frame.NoiseOn(0) || frame.NoiseOn(1) || frame.NoiseOn(2);
            if (noise != prevNoise || noiseOn != sounding.Playing()) {
                sounding.Stop(i);
                if (noiseOn) sounding.Start(i, NoiseKey(noise), 127);
            }
            prevNoise = noise;
        }
    } else {
        // Heard only through a channel that mixes it in and is not silent;
        // struck from silence, by a re-attack or by a new noise period.
        FrameDecoder frame(store, ChipClockHz(store, settings), FrameRateHz(store));
        int prevVolume = 0;
        for (std::int32_t i = 0; i < store.FrameCount; ++i) {
            frame.Enter(i);
            const int volume = frame.NoiseVolume();
            const std::uint8_t noise = frame.NoisePeriod();
            if (volume == 0) {
                sounding.Stop(i);
            } else if (IsStruck(prevVolume, volume, false) || noise != prevNoise) {
                sounding.Stop(i);
                sounding.Start(i, NoiseKey(noise), VelocityTable[volume]);
            }
            prevNoise = noise;
            prevVolume = sounding.Playing() ? volume : 0;
        }
    }
    sounding.Stop(store.FrameCount);
    return notes;
}

}  // namespace velmora
