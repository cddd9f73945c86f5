#include "convert/ConversionSettings.h"
#include "convert/EnvelopeBass.h"
#include "model/NoteModel.h"
#include "support/MidiEvents.h"
#include "support/SongBuilder.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using test::ChannelEvent;

constexpr std::uint8_t NoWrite = 255;

ChannelEvent On(std::int32_t frame, int note, int velocity) {
    return {static_cast<std::uint32_t>(frame * 6), 0x93, static_cast<std::uint8_t>(note),
            static_cast<std::uint8_t>(velocity)};
}

// Frames [from, to): envelope period, register 13 as written, and whether
// channel `user` (or none, -1) has its volume in envelope mode.
void SetEnvelope(SongRegisters& s, std::int32_t from, std::int32_t to, std::uint16_t period,
                 std::uint8_t shapeWrite, int user = 0) {
    for (std::int32_t i = from; i < to; ++i) {
        s.Registers[11][i] = static_cast<std::uint8_t>(period & 0xFF);
        // The high nibble of register 12 is not part of the period.
        s.Registers[12][i] = static_cast<std::uint8_t>(0xF0 | period >> 8);
        s.Registers[13][i] = shapeWrite;
        for (int c = 0; c < 3; ++c) s.Registers[8 + c][i] = c == user ? 0x10 : 0x0F;
    }
}

struct Case {
    const char* name;
    std::function<void(SongRegisters&)> play;  // on a song of 10 frames
    std::vector<ChannelEvent> notes;
};

TEST(EnvelopeBass, NotesFromTheEnvelope) {
    const Case cases[] = {
        {"sawtooth: 16 times the period",
         [](auto& s) { SetEnvelope(s, 0, 10, 31, 8); },
         // Every write restarts the envelope, so every frame strikes.
         {On(0, 59, 127), On(1, 59, 0), On(1, 59, 127), On(2, 59, 0), On(2, 59, 127),
          On(3, 59, 0), On(3, 59, 127), On(4, 59, 0), On(4, 59, 127), On(5, 59, 0),
          On(5, 59, 127), On(6, 59, 0), On(6, 59, 127), On(7, 59, 0), On(7, 59, 127),
          On(8, 59, 0), On(8, 59, 127), On(9, 59, 0), On(9, 59, 127), On(10, 59, 0)}},
        {"triangle: 32 times the period, the shape carries over",
         [](auto& s) {
             SetEnvelope(s, 0, 10, 31, NoWrite, 2);
             s.Registers[13][0] = 0xEA;  // shape 10: only the low four bits count
         },
         {On(0, 47, 127), On(10, 47, 0)}},
        {"shapes 12 and 14 with the same pitch",
         [](auto& s) {
             SetEnvelope(s, 0, 5, 62, NoWrite, 1);
             SetEnvelope(s, 5, 10, 30, NoWrite, 1);
             s.Registers[13][0] = 12;
             s.Registers[13][5] = 14;
         },
         {On(0, 47, 127), On(5, 47, 0), On(5, 47, 127), On(10, 47, 0)}},
        {"other shapes map the period itself; none written is shape 0",
         [](auto& s) { SetEnvelope(s, 0, 10, 50, NoWrite); },
         {On(0, 99, 127), On(10, 99, 0)}},
        {"just above the mapping's range the byte wraps to low notes",
         [](auto& s) {
             SetEnvelope(s, 0, 10, 500, NoWrite);
             s.Registers[13][0] = 8;
         },
         {On(0, 11, 127), On(10, 11, 0)}},
        {"no channel in envelope mode ends the note; a write then starts none",
         [](auto& s) {
             SetEnvelope(s, 0, 3, 50, NoWrite);
             SetEnvelope(s, 3, 10, 50, NoWrite, -1);
             s.Registers[13][6] = 0;
         },
         {On(0, 99, 127), On(3, 99, 0)}},
        {"a triangle period of 2048 wraps to 0: no note",
         [](auto& s) {
             SetEnvelope(s, 0, 10, 2048, NoWrite);
             s.Registers[13][0] = 10;
         },
         {}},
        {"notes beyond MIDI note 127 are skipped",
         [](auto& s) {
             SetEnvelope(s, 0, 5, 1500, NoWrite);
             SetEnvelope(s, 5, 10, 31, NoWrite);
             s.Registers[13][0] = 8;
         },
         {On(5, 59, 127), On(10, 59, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = test::EmptyStore(10);
        c.play(*store);
        EXPECT_EQ(test::VoiceTrackNotes(3, ConvertEnvelopeBass(*store, ConversionSettings{})),
                  c.notes);
    }
}

}  // namespace
}  // namespace velmora
