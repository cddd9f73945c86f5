// Notes moved onto the row lines: starts and ends to the nearest line, a
// note that would vanish kept as one row where its voice is free.
#include "convert/Quantize.h"
#include "model/NoteModel.h"

#include <gtest/gtest.h>

#include <ostream>

namespace velmora {

std::ostream& operator<<(std::ostream& out, const Note& note) {
    out << "{" << note.Start << "+" << note.Length << " key " << int{note.Key};
    for (const BendPoint& bend : note.Bends) out << " [" << bend.Frame << ":" << bend.Wheel << "]";
    return out << "}";
}

namespace {

// Song timing with a row of 6 frames, a frame 6 ticks.
NoteModel SongTimed(std::vector<Note> notes) {
    NoteModel model;
    model.FrameCount = 200;
    model.Time.TicksPerFrame = 6;
    model.Time.TicksPerQuarter = 4 * 6 * 6;
    model.Time.RowFrames = 6;
    model.Time.FrameRate = 50;
    model.Voices[0].Notes = std::move(notes);
    return model;
}

struct Case {
    const char* name;
    std::vector<Note> notes;
    std::vector<Note> quantized;
};

TEST(Quantize, StartsAndEndsMoveToTheNearestRowLine) {
    const Case cases[] = {
        {"to the nearest lines", {{5, 8, 60, 100, {}}, {14, 9, 62, 100, {}}}, {{6, 6, 60, 100, {}}, {12, 12, 62, 100, {}}}},
        {"half a row rounds up", {{3, 6, 60, 100, {}}}, {{6, 6, 60, 100, {}}}},
        {"a note that would vanish lasts one row where the voice is free", {{25, 1, 60, 100, {}}},
         {{24, 6, 60, 100, {}}}},
        {"and is dropped where another note holds the row",
         {{12, 16, 60, 100, {}}, {25, 1, 64, 100, {}}},
         {{12, 18, 60, 100, {}}}},
        {"notes struck together (a chord) share the row", {{25, 1, 60, 100, {}}, {25, 1, 64, 100, {}}},
         {{24, 6, 60, 100, {}}, {24, 6, 64, 100, {}}}},
        {"bends keep their place within the note, one before its start moved to it",
         {{5, 20, 60, 100, {{5, 100}, {7, 200}, {20, 300}}}},
         {{6, 18, 60, 100, {{6, 100}, {7, 200}, {20, 300}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteModel model = SongTimed(c.notes);
        QuantizeNotes(model);
        EXPECT_EQ(model.Voices[0].Notes, c.quantized);
    }
}

TEST(Quantize, RowLinesBetweenFramesAreWrittenOnTheLine) {
    // A groove of 7 and 8 frames: 30 frames a beat, a row line every 7.5.
    NoteModel model;
    model.FrameCount = 120;
    model.Time.TicksPerQuarter = 960;
    model.Time.RowFrames = 15;
    model.Time.RowDivisor = 2;
    model.Time.FrameRate = 50;
    model.Time.TempoMap = {{0, 0, 120, 4 * 960, 600000}};
    model.Voices[0].Notes = {{0, 7, 60, 100, {}}, {7, 9, 62, 100, {}}, {16, 7, 64, 100, {}}};
    QuantizeNotes(model);
    std::vector<std::uint32_t> ticks;
    for (const Note& note : model.Voices[0].Notes) {
        ticks.push_back(model.Time.TickOf(note.Start));
        ticks.push_back(model.Time.TickOf(note.Start + note.Length));
    }
    // 0, 7.5 (frame 8), 15, 22.5 (frame 23): each on its sixteenth's tick.
    EXPECT_EQ(ticks, (std::vector<std::uint32_t>{0, 240, 240, 480, 480, 720}));
    // A frame off the lines keeps its own tick.
    EXPECT_EQ(model.Time.TickOf(3), 96u);
}

}  // namespace
}  // namespace velmora
