#include "model/NoteModel.h"
#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "midi/NoteModelWriter.h"
#include "support/MidiEvents.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using test::ChannelEvent;
using test::Hex;

TEST(NoteModelWriter, TheFirstTrackCarriesDivisionTempoAndMarkers) {
    NoteModel model;
    model.Title = "T";
    model.FrameCount = 3;
    model.Time.TicksPerFrame = 10;
    model.Time.TicksPerQuarter = 240;
    model.Time.MicrosecondsPerQuarter = 500000;
    model.Time.RowFrames = 6;
    model.Time.ShareOnRow = 1.0;
    model.Markers = {{0, "loopStart"}, {3, "loopEnd"}};
    MemorySink sink;
    MidiWriter writer;
    WriteNoteModel(model, writer, sink);
    const auto& bytes = sink.Bytes();
    EXPECT_EQ(Hex(std::span(bytes).first(14)), "4D 54 68 64 00 00 00 06 00 01 00 06 00 F0");
    const auto tracks = test::Tracks(bytes);
    ASSERT_EQ(tracks.size(), 6u);
    EXPECT_EQ(Hex(tracks[0]),
              "00 FF 03 01 54 "
              "00 FF 58 04 04 02 18 08 00 FF 59 02 00 00 "
              "00 FF 51 03 07 A1 20 "
              "00 FF 06 09 6C 6F 6F 70 53 74 61 72 74 "
              "1E FF 06 07 6C 6F 6F 70 45 6E 64 "
              "00 FF 2F 00");
}

TEST(NoteModelWriter, ATempoMapWritesOneTempoEventPerChangeAndPlacesNotesThroughIt) {
    NoteModel model;
    model.FrameCount = 40;
    model.Time.TicksPerQuarter = 960;
    model.Time.RowFrames = 5;
    // 10 frames a quarter twice (one tempo), then 5 frames a quarter.
    model.Time.TempoMap = {{0, 0, 10, 960, 200000}, {10, 960, 10, 960, 200000}, {20, 1920, 20, 3840, 100000}};
    model.Voices[0].Notes = {{3, 9, 60, 100, {}}, {25, 2, 62, 100, {}}};
    MemorySink sink;
    MidiWriter writer;
    WriteNoteModel(model, writer, sink);
    const auto tracks = test::Tracks(sink.Bytes());
    std::vector<std::pair<std::uint32_t, std::string>> tempos;
    for (const auto& meta : test::MetaEvents(tracks.at(0)))
        if (meta.type == 0x51) tempos.emplace_back(meta.tick, Hex(std::span(
                                   reinterpret_cast<const std::uint8_t*>(meta.data.data()), meta.data.size())));
    EXPECT_EQ(tempos, (std::vector<std::pair<std::uint32_t, std::string>>{{0, "03 0D 40"}, {1920, "01 86 A0"}}));
    std::vector<std::uint32_t> ticks;
    for (const auto& e : test::NoteEvents(tracks.at(1))) ticks.push_back(e.tick);
    // Frame 3: 3 * 96; 12: 960 + 2 * 96; 25: 1920 + 5 * 192; 27: 1920 + 7 * 192.
    EXPECT_EQ(ticks, (std::vector<std::uint32_t>{288, 1152, 2880, 3264}));
}

TEST(NoteModelWriter, BendRangeAtTheTrackStartAndTheWheelCentredBeforeEachNote) {
    NoteModel model;
    model.BendRange = 12;
    model.Voices[0].Notes = {{0, 2, 60, 100, {{0, 683}, {1, -8192}}}, {2, 1, 62, 90, {}}};
    MemorySink sink;
    MidiWriter writer;
    WriteNoteModel(model, writer, sink);
    const auto events = test::ChannelEvents(test::Tracks(sink.Bytes()).at(1));
    const std::vector<ChannelEvent> expected = {
        {0, 0xC0, 0, 0xFF},   {0, 0xB0, 7, 127},   {0, 0xB0, 101, 0},   {0, 0xB0, 100, 0},
        {0, 0xB0, 6, 12},     {0, 0xB0, 38, 0},    {0, 0xB0, 101, 127}, {0, 0xB0, 100, 127},
        {0, 0x90, 60, 100},   {0, 0xE0, 43, 69},   {6, 0xE0, 0, 0},     {12, 0x90, 60, 0},
        {12, 0xE0, 0, 64},    {12, 0x90, 62, 90},  {18, 0x90, 62, 0},
    };
    EXPECT_EQ(events, expected);
}

// Voices of an arrangement may hold chords: notes that overlap are merged by
// time, ends before starts before bends at one tick.
TEST(NoteModelWriter, OverlappingNotesAreMergedInTime) {
    const std::vector<Note> notes = {
        {0, 4, 60, 100, {}},
        {2, 4, 64, 90, {{3, 4096}}},
        {4, 1, 67, 80, {}},
    };
    const auto events = test::VoiceTrackNotes(0, notes, 10, 2);
    const std::vector<ChannelEvent> expected = {
        {0, 0x90, 60, 100}, {20, 0x90, 64, 90}, {40, 0x90, 60, 0},
        {40, 0x90, 67, 80}, {50, 0x90, 67, 0},  {60, 0x90, 64, 0},
    };
    EXPECT_EQ(events, expected);
    NoteModel model;
    model.Time.TicksPerFrame = 10;
    model.BendRange = 2;
    model.Voices[0].Notes = notes;
    MemorySink sink;
    MidiWriter writer;
    WriteNoteModel(model, writer, sink);
    auto all = test::ChannelEvents(test::Tracks(sink.Bytes()).at(1));
    all.erase(all.begin(), all.begin() + 8);  // program, volume, bend range
    // The bend at frame 3 (12288 = 0x3000), centred again before the note at 40.
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[2], (ChannelEvent{30, 0xE0, 0x00, 0x60}));
    EXPECT_EQ(all[4], (ChannelEvent{40, 0xE0, 0x00, 0x40}));
    EXPECT_EQ(all[5], (ChannelEvent{40, 0x90, 67, 80}));
}


// Expression changes come after the notes and bends of their tick, only where
// the value changes; a note whose voice was left lower is brought back to its
// own expression before it starts, and a chord's shared expression is sent once.
TEST(NoteModelWriter, ExpressionIsSentOnChangeAndSetBeforeEachNote) {
    NoteModel model;
    model.Voices[0].Notes = {
        {0, 3, 60, 127, {}, {{1, 90}, {2, 40}}},
        {3, 2, 62, 100, {}, {}},                      // back to 127 first
        {5, 2, 64, 100, {}, {{5, 64}, {6, 64}}},      // starts at 64; 64 again is no change
        {7, 2, 65, 80, {}, {{8, 30}}},                // a chord of two notes that fade together
        {7, 2, 69, 80, {}, {{8, 30}}},
    };
    MemorySink sink;
    MidiWriter writer;
    WriteNoteModel(model, writer, sink);
    auto all = test::ChannelEvents(test::Tracks(sink.Bytes()).at(1));
    all.erase(all.begin(), all.begin() + 2);  // program, volume
    const std::vector<ChannelEvent> expected = {
        {0, 0x90, 60, 127},  {6, 0xB0, 11, 90},   {12, 0xB0, 11, 40}, {18, 0x90, 60, 0},
        {18, 0xB0, 11, 127}, {18, 0x90, 62, 100}, {30, 0x90, 62, 0},  {30, 0xB0, 11, 64},
        {30, 0x90, 64, 100}, {42, 0x90, 64, 0},   {42, 0xB0, 11, 127}, {42, 0x90, 65, 80},
        {42, 0x90, 69, 80},  {48, 0xB0, 11, 30},  {54, 0x90, 65, 0},  {54, 0x90, 69, 0},
    };
    EXPECT_EQ(all, expected);
}

}  // namespace
}  // namespace velmora
