/*
 * Checks how ConvertNoise turns the noise generator's registers into notes on MIDI channel 4,
 * counted from 0. Each case writes registers 6 and 7 into an empty song of 10 frames, and the
 * notes of the converted track must equal the listed events in order. In these cases the note is
 * 60 minus the noise period.
 */
#include "convert/ConversionSettings.h"
#include "convert/NoiseDrums.h"
#include "model/NoteModel.h"
#include "support/MidiEvents.h"
#include "support/SongBuilder.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using test::ChannelEvent;

// The default settings give 6 ticks a frame, so frame 4 is tick 24. A note ends as a note-on with
// velocity 0, so 0x94 serves for both.
ChannelEvent On(std::int32_t frame, int note, int velocity) {
    return {static_cast<std::uint32_t>(frame * 6), 0x94, static_cast<std::uint8_t>(note),
            static_cast<std::uint8_t>(velocity)};
}

// Frames [from, to): noise period and the mixer's three noise-off bits.
void SetNoise(SongRegisters& s, std::int32_t from, std::int32_t to, std::uint8_t period,
              std::uint8_t noiseOffBits) {
    for (std::int32_t i = from; i < to; ++i) {
        s.Registers[6][i] = static_cast<std::uint8_t>(0xE0 | period);  // high bits do not count
        // A set bit turns a channel's noise off: 6 becomes 0x30, which leaves bit 3 clear, so one
        // channel sounds.
        s.Registers[7][i] = static_cast<std::uint8_t>(noiseOffBits << 3);
    }
}

struct Case {
    const char* name;
    std::function<void(SongRegisters&)> play;  // on a song of 10 frames, noise off
    std::vector<ChannelEvent> notes;
};

TEST(NoiseDrums, NotesFromTheNoiseGenerator) {
    const Case cases[] = {
        {"noise never on", [](auto& s) { SetNoise(s, 0, 10, 9, 7); }, {}},
        {"on at frame 0 with period 5", [](auto& s) { SetNoise(s, 0, 10, 5, 6); },
         {On(0, 55, 127), On(10, 55, 0)}},
        {"a new period while on strikes again",
         [](auto& s) {
             SetNoise(s, 0, 4, 0, 3);
             SetNoise(s, 4, 10, 31, 3);
         },
         {On(0, 60, 127), On(4, 60, 0), On(4, 29, 127), On(10, 29, 0)}},
        {"a new period while off writes nothing; two channels give one note",
         [](auto& s) {
             SetNoise(s, 2, 4, 8, 7);
             SetNoise(s, 6, 8, 8, 0);
         },
         {On(6, 52, 127), On(8, 52, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = test::EmptyStore(10);
        c.play(*store);
        EXPECT_EQ(test::VoiceTrackNotes(4, ConvertNoise(*store, ConversionSettings{})),
                  c.notes);
    }
}

}  // namespace
}  // namespace velmora
