// --dynamics read back from the MIDI file: each note's velocity from its
// loudest frame, the expression (controller 11) frame by frame, set again
// before each note, and nothing of it on the bass and drum tracks.
#include "convert/ConversionOptions.h"
#include "convert/ConversionSettings.h"
#include "engine/ConvertCommand.h"
#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "support/MidiEvents.h"
#include "support/SongBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace velmora {
namespace {

using test::ChannelEvent;
using test::SetTone;

constexpr std::uint16_t A4Period = 284;
constexpr int TicksPerFrame = 6;

std::vector<std::vector<std::uint8_t>> Convert(const SongRegisters& store, const ConversionSettings& settings) {
    MemorySink sink;
    MidiWriter writer;
    ConvertSong(store, settings, writer, sink);
    return test::Tracks(sink.Bytes());
}

bool IsExpression(const ChannelEvent& e) { return (e.status & 0xF0) == 0xB0 && e.data1 == 11; }
bool IsNoteOn(const ChannelEvent& e) { return (e.status & 0xF0) == 0x90 && e.data2 > 0; }

// What a voice track says about loudness: the expression changes, and each
// note-on with its velocity and the expression in force when it sounds.
struct Loudness {
    std::vector<ChannelEvent> changes;
    struct Strike {
        std::uint32_t tick;
        int velocity;
        int expression;
    };
    std::vector<Strike> strikes;
};

Loudness Hear(const std::vector<std::uint8_t>& track) {
    Loudness heard;
    int expression = 127;
    for (const ChannelEvent& e : test::ChannelEvents(track)) {
        if (IsExpression(e)) {
            heard.changes.push_back(e);
            expression = e.data2;
        } else if (IsNoteOn(e)) {
            heard.strikes.push_back({e.tick, e.data2, expression});
        }
    }
    return heard;
}

// General MIDI's expression curve: 40·log10(value / 127) dB, and back.
double Decibels(int expression) { return 40 * std::log10(expression / 127.0); }
double ExpressionFor(double decibels) { return 127 * std::pow(10.0, decibels / 40); }

ConversionSettings Dynamics() { return FaithfulSettings(); }

TEST(Dynamics, AFadeIsOneNoteWhoseExpressionFallsThreeDecibelsAVolumeStep) {
    auto store = test::EmptyStore(20);
    SetTone(*store, 0, 0, 2, A4Period, 15);
    for (int volume = 14; volume >= 1; --volume) SetTone(*store, 0, 16 - volume, 17 - volume, A4Period, std::uint8_t(volume));
    const Loudness heard = Hear(Convert(*store, Dynamics()).at(1));
    ASSERT_EQ(heard.strikes.size(), 1u);
    EXPECT_EQ(heard.strikes[0].velocity, 127);
    EXPECT_EQ(heard.strikes[0].expression, 127);
    ASSERT_EQ(heard.changes.size(), 14u);
    for (std::size_t i = 0; i < heard.changes.size(); ++i) {
        EXPECT_EQ(heard.changes[i].tick, (2 + i) * TicksPerFrame);
        // The whole value nearest to 3 dB a step on General MIDI's curve.
        EXPECT_NEAR(heard.changes[i].data2, ExpressionFor(-3.0 * double(i + 1)), 0.5) << "step " << i + 1;
    }
}

TEST(Dynamics, VelocityComesFromTheLoudestFrame) {
    // 10 rising to 12 is no new strike (less than four steps); the note is as
    // loud as a note held at 12, and starts below its full expression.
    auto rising = test::EmptyStore(8);
    const std::uint8_t volumes[] = {10, 11, 12, 12, 9, 9};
    for (int i = 0; i < 6; ++i) SetTone(*rising, 0, i, i + 1, A4Period, volumes[i]);
    auto held = test::EmptyStore(8);
    SetTone(*held, 0, 0, 6, A4Period, 12);
    const Loudness r = Hear(Convert(*rising, Dynamics()).at(1)), h = Hear(Convert(*held, Dynamics()).at(1));
    ASSERT_EQ(r.strikes.size(), 1u);
    ASSERT_EQ(h.strikes.size(), 1u);
    EXPECT_EQ(r.strikes[0].velocity, h.strikes[0].velocity);
    EXPECT_NEAR(Decibels(r.strikes[0].expression), -6.0, 0.35);
    ASSERT_EQ(r.changes.size(), 4u);  // -6 dB before the note, -3, 0, then -9
    EXPECT_EQ(r.changes[0].tick, 0u);
    EXPECT_EQ(r.changes[2].data2, 127);
    EXPECT_NEAR(Decibels(r.changes[3].data2), -9.0, 0.35);
    EXPECT_TRUE(h.changes.empty());
}

// Whatever the voice faded to, the next note sounds at its own loudness:
// after a fade to the lowest volume and a rest, and struck straight from it.
TEST(Dynamics, ANoteAfterAFadeToTheLowestLevelIsNeverLeftSilenced) {
    auto store = test::EmptyStore(50);
    for (int start : {0, 20}) {
        SetTone(*store, 0, start, start + 2, A4Period, 15);
        for (int volume = 14; volume >= 1; --volume)
            SetTone(*store, 0, start + 16 - volume, start + 17 - volume, A4Period, std::uint8_t(volume));
    }
    // Frames 16-19 rest; frame 36 strikes again from volume 1.
    SetTone(*store, 0, 36, 40, 200, 15);
    for (const ConversionSettings& settings : {Dynamics(), [] {
             ConversionSettings s;
             s.Dynamics = true;  // with the classic conversion's note ends too
             return s;
         }()}) {
        const Loudness heard = Hear(Convert(*store, settings).at(1));
        ASSERT_GE(heard.strikes.size(), 3u);
        for (const auto& strike : heard.strikes) {
            EXPECT_EQ(strike.expression, 127) << "note at tick " << strike.tick;
            EXPECT_EQ(strike.velocity, 127) << "note at tick " << strike.tick;
        }
    }
}

TEST(Dynamics, NothingIsSentWhereTheLoudnessHolds) {
    // Steady volumes, new notes at new pitches and at new volumes: the
    // velocity says it all.
    auto store = test::EmptyStore(30);
    SetTone(*store, 0, 0, 10, A4Period, 12);
    SetTone(*store, 0, 10, 20, 200, 12);
    SetTone(*store, 0, 22, 30, 300, 7);
    const Loudness heard = Hear(Convert(*store, Dynamics()).at(1));
    EXPECT_EQ(heard.strikes.size(), 3u);
    EXPECT_TRUE(heard.changes.empty());
}

// Voice A plays the envelope from frame 0: shape `shape` with `period`.
std::unique_ptr<SongRegisters> EnvelopeVoice(std::uint8_t shape, std::uint16_t period, std::int32_t frames) {
    auto store = test::EmptyStore(frames);
    SetTone(*store, 0, 0, frames, A4Period, 0);
    for (std::int32_t i = 0; i < frames; ++i) {
        store->Registers[8][i] = 0x10;
        store->Registers[11][i] = period & 0xFF;
        store->Registers[12][i] = period >> 8;
    }
    store->Registers[13][0] = shape;
    return store;
}

TEST(Dynamics, AOneShotEnvelopeBecomesARampAndARepeatingOneHoldsSteady) {
    // A ramp of 256 × 2500 / 2 MHz = 0.32 s: 16 frames at 50 Hz, two levels
    // (3 dB) a frame.
    const Loudness decay = Hear(Convert(*EnvelopeVoice(0, 2500, 24), Dynamics()).at(1));
    ASSERT_EQ(decay.strikes.size(), 1u);
    EXPECT_EQ(decay.strikes[0].velocity, 127);
    ASSERT_GE(decay.changes.size(), 14u);
    for (std::size_t i = 0; i < decay.changes.size(); ++i) {
        EXPECT_EQ(decay.changes[i].tick, (i + 1) * TicksPerFrame);
        EXPECT_NEAR(Decibels(decay.changes[i].data2), -3.0 * double(i + 1), 1.0) << "frame " << i + 1;
    }
    // An attack that then holds at the top (shape 13): the note is struck at
    // its loudest velocity and swells into it.
    const Loudness swell = Hear(Convert(*EnvelopeVoice(13, 2500, 24), Dynamics()).at(1));
    ASSERT_EQ(swell.strikes.size(), 1u);
    EXPECT_EQ(swell.strikes[0].velocity, 127);
    EXPECT_LT(swell.strikes[0].expression, 20);
    ASSERT_GE(swell.changes.size(), 15u);
    for (std::size_t i = 1; i < swell.changes.size(); ++i)
        EXPECT_GT(swell.changes[i].data2, swell.changes[i - 1].data2);
    EXPECT_EQ(swell.changes.back().data2, 127);
    EXPECT_GE(swell.changes.back().tick, 15u * TicksPerFrame);  // the ramp's top, within a frame
    EXPECT_LE(swell.changes.back().tick, 16u * TicksPerFrame);
    const Loudness buzz = Hear(Convert(*EnvelopeVoice(8, 20, 24), Dynamics()).at(1));
    ASSERT_EQ(buzz.strikes.size(), 1u);
    EXPECT_TRUE(buzz.changes.empty());
}

// The noise as a track of its own follows its loudness as a tone voice does;
// the bass and General MIDI drums keep one velocity per note.
TEST(Dynamics, TheBassAndTheDrumsGetAVelocityPerNoteOnly) {
    // A buzzing bass on voice C and noise on voice B fading out.
    auto store = EnvelopeVoice(8, 20, 40);
    for (std::int32_t i = 0; i < 40; ++i) {
        store->Registers[8][i] = 0;
        store->Registers[10][i] = 0x10;
        store->Registers[7][i] = 0x2F;  // noise on B only
        store->Registers[9][i] = static_cast<std::uint8_t>(i < 30 ? 15 - i / 2 : 0);
        store->Registers[6][i] = 5;
    }
    for (const DrumsMode drums : {DrumsMode::Classic, DrumsMode::Gm}) {
        ConversionSettings settings = Dynamics();
        settings.Drums = drums;
        const auto tracks = Convert(*store, settings);
        for (std::size_t track : {4u, 5u}) {
            const Loudness heard = Hear(tracks.at(track));
            EXPECT_FALSE(heard.strikes.empty()) << "track " << track;
            const bool follows = track == 5 && drums == DrumsMode::Classic;
            EXPECT_EQ(heard.changes.empty(), !follows) << "track " << track;
        }
    }
}

TEST(Dynamics, AVoiceSilentWhileItsVolumeMovesWritesNothing) {
    auto store = test::EmptyStore(60);
    SetTone(*store, 0, 0, 60, A4Period, 0, /*toneOn=*/false);
    for (std::int32_t i = 0; i < 60; ++i) store->Registers[8][i] = static_cast<std::uint8_t>(i % 16);
    const auto tracks = Convert(*store, Dynamics());
    for (const ChannelEvent& e : test::ChannelEvents(tracks.at(1)))
        EXPECT_TRUE(e.tick == 0 && !IsNoteOn(e) && !IsExpression(e)) << e;
}

// The longest song a file may hold, every voice's volume moving every frame
// (never by enough to strike again): at most one expression change per voice
// and frame, each a real change, in a file that reads back whole.
TEST(Dynamics, NinetyThousandFramesOfMovingVolumes) {
    constexpr std::int32_t Frames = MaxFrames;
    auto store = test::EmptyStore(Frames);
    const std::uint8_t cycle[] = {15, 14, 13, 12, 11, 12, 13, 14};
    for (int v = 0; v < 3; ++v)
        for (std::int32_t i = 0; i < Frames; ++i)
            SetTone(*store, v, i, i + 1, std::uint16_t(A4Period + 40 * v), cycle[(i + v) % 8]);
    const auto tracks = Convert(*store, Dynamics());
    ASSERT_EQ(tracks.size(), 6u);
    for (std::size_t track = 1; track <= 3; ++track) {
        const Loudness heard = Hear(tracks[track]);
        EXPECT_EQ(heard.strikes.size(), 1u);
        EXPECT_GE(heard.changes.size(), std::size_t(Frames) - 8);
        EXPECT_LE(heard.changes.size(), std::size_t(Frames));
        for (std::size_t i = 1; i < heard.changes.size(); ++i) {
            ASSERT_GT(heard.changes[i].tick, heard.changes[i - 1].tick) << "track " << track;
            ASSERT_NE(heard.changes[i].data2, heard.changes[i - 1].data2) << "track " << track;
        }
    }
}

TEST(Dynamics, IsNoClassicConversionAndWorksWithClassicTiming) {
    ConversionSettings settings;
    settings.Dynamics = true;
    EXPECT_FALSE(IsClassic(settings));
    EXPECT_TRUE(FaithfulSettings().Dynamics);
    auto store = test::EmptyStore(20);
    for (int i = 0; i < 10; ++i) SetTone(*store, 0, i, i + 1, A4Period, std::uint8_t(15 - i));
    const Loudness heard = Hear(Convert(*store, settings).at(1));
    ASSERT_EQ(heard.strikes.size(), 1u);
    EXPECT_EQ(heard.changes.size(), 9u);
    EXPECT_EQ(heard.changes.back().tick, 9u * TicksPerFrame);
}

}  // namespace
}  // namespace velmora
