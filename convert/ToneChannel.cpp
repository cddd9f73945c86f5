#include "convert/ToneChannel.h"

#include "convert/ConversionSettings.h"
#include "convert/PeriodToNote.h"
#include "convert/SoundingNote.h"
#include "song/SongRegisters.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace velmora {
namespace {

constexpr std::array<std::uint8_t, 16> VelocityTable = {0,  1,  3,  6,  11, 15,  21,  28,
                                                        36, 44, 53, 63, 75, 86, 100, 127};

}  // namespace

void ConvertToneChannel(const SongRegisters& store, const ConversionSettings& settings,
                        MidiWriter& writer, int channel) {
    const auto& fine = store.Registers[2 * channel];
    const auto& coarse = store.Registers[2 * channel + 1];
    const auto& level = store.Registers[8 + channel];
    const auto& mixer = store.Registers[7];
    const auto toneOffMask = static_cast<std::uint8_t>(1 << channel);
    const std::int32_t frames = store.FrameCount;

    std::uint8_t maxVolume = 0;
    for (std::int32_t i = 0; i < frames; ++i)
        maxVolume = std::max<std::uint8_t>(maxVolume, level[i] & 0x0F);

    NoteMapping noteOf(settings.CenterFrequency);
    SoundingNote sounding(writer);
    std::uint8_t prevNote = 0;
    std::uint8_t prevVolume = 0;
    for (std::int32_t i = 0; i < frames; ++i) {
        const auto period = static_cast<std::uint16_t>(fine[i] | (coarse[i] & 0x0F) << 8);
        std::uint8_t volume = level[i] & 0x0F;
        const std::uint8_t note = period > 0 ? noteOf(period) : 0;
        bool strike = false;
        if ((mixer[i] & toneOffMask) != 0) {
            volume = 0;
            if (sounding.Playing()) strike = true;
        }
        if (note != prevNote) strike = true;
        // A drop to silence ends the note only once it has lasted long enough.
        if (writer.PendingTicks > settings.TicksPerFrame * settings.Sensitivity && volume == 0 &&
            prevVolume != 0)
            strike = true;
        if (volume != 0 && prevVolume == 0) strike = true;
        if (volume == maxVolume && prevVolume < maxVolume && note == prevNote) strike = true;
        if (strike) {
            sounding.Stop();
            const std::uint8_t velocity = VelocityTable[volume];
            if (velocity > 0 && period > 0)
                sounding.Start(static_cast<std::uint8_t>(note + settings.NoteOffset), velocity);
        }
        prevNote = note;
        prevVolume = volume;
        writer.PendingTicks += settings.TicksPerFrame;
    }
    sounding.Stop();
}

}  // namespace velmora
