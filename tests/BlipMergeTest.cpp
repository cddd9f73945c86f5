// Attack blips joined to the note they lead into, with and without bends.
#include "convert/BlipMerge.h"
#include "model/NoteModel.h"

#include <gtest/gtest.h>

#include <ostream>

namespace velmora {

std::ostream& operator<<(std::ostream& out, const Note& note) {
    out << "{" << note.Start << "+" << note.Length << " key " << int{note.Key} << " vel " << int{note.Velocity};
    for (const BendPoint& bend : note.Bends) out << " [" << bend.Frame << ":" << bend.Wheel << "]";
    return out << "}";
}

namespace {

struct Case {
    const char* name;
    double rate;
    std::uint8_t bendRange;
    std::vector<Note> notes;
    std::vector<Note> merged;
};

TEST(BlipMerge, AShortAttackAtAnotherPitchJoinsTheNoteItLeadsInto) {
    const Case cases[] = {
        {"a blip of one frame: the note starts there, at the louder velocity", 50, 0,
         {{0, 1, 72, 120, {}}, {1, 10, 60, 100, {}}},
         {{0, 11, 60, 120, {}}}},
        {"two frames (40 ms) at 50 Hz are still a blip", 50, 0,
         {{4, 2, 72, 90, {}}, {6, 4, 60, 100, {}}},
         {{4, 6, 60, 100, {}}}},
        {"three frames are not", 50, 0, {{4, 3, 72, 90, {}}, {7, 10, 60, 100, {}}},
         {{4, 3, 72, 90, {}}, {7, 10, 60, 100, {}}}},
        {"eight frames are at 200 Hz", 200, 0, {{0, 8, 72, 90, {}}, {8, 20, 60, 100, {}}}, {{0, 28, 60, 100, {}}}},
        {"silence between: no blip", 50, 0, {{0, 1, 72, 90, {}}, {2, 10, 60, 100, {}}},
         {{0, 1, 72, 90, {}}, {2, 10, 60, 100, {}}}},
        {"the note after must last twice as long", 50, 0, {{0, 2, 72, 90, {}}, {2, 3, 60, 100, {}}},
         {{0, 2, 72, 90, {}}, {2, 3, 60, 100, {}}}},
        {"a note that is a blip itself takes none", 50, 0, {{0, 1, 72, 90, {}}, {1, 2, 60, 100, {}}},
         {{0, 1, 72, 90, {}}, {1, 2, 60, 100, {}}}},
        {"the same key is no blip", 50, 0, {{0, 1, 60, 90, {}}, {1, 10, 60, 100, {}}},
         {{0, 1, 60, 90, {}}, {1, 10, 60, 100, {}}}},
        {"of two short notes, the one the long note follows joins it", 50, 0,
         {{0, 1, 76, 90, {}}, {1, 1, 72, 90, {}}, {2, 10, 60, 100, {}}},
         {{0, 1, 76, 90, {}}, {1, 11, 60, 100, {}}}},
        {"a trill's turn is no attack", 50, 0,
         {{0, 11, 85, 90, {}}, {11, 2, 86, 90, {}}, {13, 11, 85, 90, {}}},
         {{0, 11, 85, 90, {}}, {11, 2, 86, 90, {}}, {13, 11, 85, 90, {}}}},
        {"a melody's attack is", 50, 0,
         {{0, 11, 60, 90, {}}, {11, 1, 72, 110, {}}, {12, 11, 64, 90, {}}},
         {{0, 11, 60, 90, {}}, {11, 12, 64, 110, {}}}},
        {"with bends, a blip the range reaches is a wheel move, centred where the note was struck", 50, 2,
         {{0, 1, 61, 90, {}}, {1, 10, 60, 100, {{5, 100}}}},
         {{0, 11, 60, 100, {{0, 4096}, {1, 0}, {5, 100}}}}},
        {"a bent blip keeps its bend", 50, 2, {{0, 2, 59, 90, {{1, 2048}}}, {2, 10, 60, 100, {}}},
         {{0, 12, 60, 100, {{0, -4096}, {1, -2048}, {2, 0}}}}},
        {"a note that starts bent keeps its own first wheel", 50, 2,
         {{0, 1, 61, 90, {}}, {1, 10, 60, 100, {{1, 300}}}},
         {{0, 11, 60, 100, {{0, 4096}, {1, 300}}}}},
        {"out of the range the blip is dropped", 50, 2, {{0, 1, 65, 90, {}}, {1, 10, 60, 100, {}}},
         {{0, 11, 60, 100, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Voice voice;
        voice.Notes = c.notes;
        MergeBlips(voice, c.rate, c.bendRange);
        EXPECT_EQ(voice.Notes, c.merged);
    }
}

}  // namespace
}  // namespace velmora
