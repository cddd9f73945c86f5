/*
 * Checks how one voice's register values over time turn into note events of a MIDI track. A test
 * fills a song with SetTone, Convert runs the conversion for voice 1 and reads the track's notes
 * back, and the result is compared with a list built by On. Later tests convert the other voices
 * directly or change the settings. SetTone ranges exclude their end frame, so a tone set for
 * frames 5 to 30 is released at frame 30.
 */
#include "convert/ConversionSettings.h"
#include "convert/ToneChannel.h"
#include "model/NoteModel.h"
#include "support/MidiEvents.h"
#include "support/SongBuilder.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using test::ChannelEvent;
using test::SetTone;

// A note-on on channel B, at a frame of 6 ticks.
ChannelEvent On(std::int32_t frame, int note, int velocity) {
    // Velocity 0 makes this a release, so the expected lists write strikes and releases in one
    // form. The factor 6 must equal the TicksPerFrame used in the conversion.
    return {static_cast<std::uint32_t>(frame * 6), 0x91, static_cast<std::uint8_t>(note),
            static_cast<std::uint8_t>(velocity)};
}

// The same TicksPerFrame goes to the conversion and to the reading back.
std::vector<ChannelEvent> Convert(const SongRegisters& store, ConversionSettings settings = {}) {
    return test::VoiceTrackNotes(1, ConvertToneChannel(store, settings, 1), settings.TicksPerFrame);
}

struct Case {
    const char* name;
    std::function<void(SongRegisters&)> play;  // on a silent song of 30 frames
    // In playing order; where a note is struck again, its release comes before the new strike on
    // the same tick.
    std::vector<ChannelEvent> notes;
};

TEST(ToneChannel, NotesFromRegisters) {
    const Case cases[] = {
        {"tone switched off throughout", [](auto& s) { SetTone(s, 1, 0, 30, 493, 15, false); }, {}},
        {"a held note sounds to the end",
         [](auto& s) { SetTone(s, 1, 5, 30, 493, 15); },
         {On(5, 59, 127), On(30, 59, 0)}},
        {"silence two frames after the strike does not end the note",
         [](auto& s) {
             // Silence from frame 12 is two frames after the strike at 10, so the note runs on
             // until the next strike at 20 releases it.
             SetTone(s, 1, 10, 12, 493, 15);
             SetTone(s, 1, 12, 20, 493, 0);
             SetTone(s, 1, 20, 22, 493, 15);
         },
         {On(10, 59, 127), On(20, 59, 0), On(20, 59, 127), On(22, 59, 0)}},
        {"silence three frames after the strike ends it",
         [](auto& s) {
             SetTone(s, 1, 10, 13, 493, 15);
             SetTone(s, 1, 13, 20, 493, 0);
         },
         {On(10, 59, 127), On(13, 59, 0)}},
        {"switching the tone off ends the note at once",
         [](auto& s) {
             // One frame after the strike is enough here: the tone switch does not wait as silence
             // does.
             SetTone(s, 1, 3, 4, 493, 15);
             SetTone(s, 1, 4, 6, 493, 15, false);
         },
         {On(3, 59, 127), On(4, 59, 0)}},
        {"a return to the loudest volume strikes again, a climb below it does not",
         [](auto& s) {
             SetTone(s, 1, 0, 2, 493, 15);
             SetTone(s, 1, 2, 4, 493, 9);
             // Back at 15, the loudest so far, the note is struck again at frame 4; the later
             // climb from 5 to 12 stays below 15 and adds no event.
             SetTone(s, 1, 4, 6, 493, 15);
             SetTone(s, 1, 6, 8, 493, 5);
             SetTone(s, 1, 8, 10, 493, 12);
         },
         {On(0, 59, 127), On(4, 59, 0), On(4, 59, 127), On(10, 59, 0)}},
        {"a new period with the same note value writes nothing",
         [](auto& s) {
             SetTone(s, 1, 0, 2, 494, 15);
             SetTone(s, 1, 2, 4, 522, 15);
             // Periods 494 and 522 both give note 59; 986, about double, gives 47, an octave
             // lower.
             SetTone(s, 1, 4, 6, 986, 15);
         },
         {On(0, 59, 127), On(4, 59, 0), On(4, 47, 127), On(6, 47, 0)}},
        {"period 0 ends the note and starts none",
         [](auto& s) {
             SetTone(s, 1, 0, 2, 493, 15);
             SetTone(s, 1, 2, 4, 0, 15);
         },
         {On(0, 59, 127), On(2, 59, 0)}},
        {"velocities follow the volume; envelope mode counts its low bits",
         [](auto& s) {
             SetTone(s, 1, 0, 1, 493, 1);
             // 0x1F has low bits 15, hence velocity 127.
             SetTone(s, 1, 1, 2, 986, 0x1F);
             SetTone(s, 1, 2, 3, 493, 7);
             // The change of note ends 59 just one frame after its strike, and 47 at volume 0 is
             // not struck.
             SetTone(s, 1, 3, 4, 986, 0);
         },
         {On(0, 59, 1), On(1, 59, 0), On(1, 47, 127), On(2, 47, 0), On(2, 59, 28), On(3, 59, 0)}},
        {"notes beyond MIDI note 127 are skipped and nothing sounds",
         [](auto& s) {
             SetTone(s, 1, 0, 2, 2, 15);
             SetTone(s, 1, 2, 4, 493, 15);
         },
         {On(2, 59, 127), On(4, 59, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = test::EmptyStore(30);
        // Frames a case leaves alone keep period 0, which ends a note even two frames after its
        // strike, as at frame 22 above.
        SetTone(*store, 1, 0, 30, 0, 0);
        c.play(*store);
        EXPECT_EQ(Convert(*store), c.notes);
    }
}

TEST(ToneChannel, EveryVolumeHasItsVelocity) {
    const int velocity[16] = {0, 1, 3, 6, 11, 15, 21, 28, 36, 44, 53, 63, 75, 86, 100, 127};
    for (std::uint8_t volume = 0; volume < 16; ++volume) {
        auto store = test::EmptyStore(4);
        SetTone(*store, 1, 0, 4, 493, volume);
        const auto notes = Convert(*store);
        if (volume == 0) {
            EXPECT_TRUE(notes.empty());
        } else {
            ASSERT_EQ(notes.size(), 2u) << int{volume};
            EXPECT_EQ(notes[0], On(0, 59, velocity[volume])) << int{volume};
        }
    }
}

TEST(ToneChannel, EachChannelReadsItsOwnRegisters) {
    auto store = test::EmptyStore(4);
    SetTone(*store, 0, 0, 4, 986, 15);
    SetTone(*store, 2, 0, 4, 1972, 15);
    for (const int channel : {0, 1, 2}) {
        const auto notes = test::VoiceTrackNotes(static_cast<std::uint8_t>(channel),
                                                 ConvertToneChannel(*store, ConversionSettings{}, channel));
        const std::size_t expected = channel == 1 ? 0 : 2;
        ASSERT_EQ(notes.size(), expected) << channel;
        if (expected != 0) {
            EXPECT_EQ(notes[0].data1, channel == 0 ? 47 : 35);
        }
    }
}

TEST(ToneChannel, SettingsSteerTimeAndTuning) {
    auto store = test::EmptyStore(5);
    SetTone(*store, 1, 1, 5, 440, 15);
    ConversionSettings settings;
    settings.TicksPerFrame = 10;
    settings.CenterFrequency = 440.0;
    const auto notes = Convert(*store, settings);
    ASSERT_EQ(notes.size(), 2u);
    // Spelled out because On assumes 6 ticks a frame: at 10, frames 1 and 5 fall on ticks 10 and
    // 50.
    EXPECT_EQ(notes[0], (ChannelEvent{10, 0x91, 59, 127}));
    EXPECT_EQ(notes[1], (ChannelEvent{50, 0x91, 59, 0}));
}

TEST(ToneChannel, EmptySongGivesAnEmptyTrack) {
    EXPECT_TRUE(Convert(*test::EmptyStore(0)).empty());
}

}  // namespace
}  // namespace velmora
