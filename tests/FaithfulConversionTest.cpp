// The faithful conversion's parts, each read back from the MIDI file written:
// song timing, clock tuning, bends, envelope voices, notes ending at silence,
// loop markers, and the engine's own check of the settings.
#include "convert/ConversionOptions.h"
#include "convert/ConversionSettings.h"
#include "engine/ConvertCommand.h"
#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "support/MidiEvents.h"
#include "support/SongBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>

namespace velmora {
namespace {

using test::ChannelEvent;
using test::SetTone;

// What a written file says, read back from its bytes.
struct Written {
    std::vector<std::uint8_t> bytes;
    std::vector<std::vector<std::uint8_t>> tracks;
    std::uint16_t division = 0;
    std::uint32_t tempo = 0;  // microseconds per quarter note
    std::vector<std::pair<std::uint32_t, std::string>> markers;
    bool fourFour = false;

    // Seconds from the start at `tick`, through the one tempo.
    double Seconds(std::uint32_t tick) const { return tick * (tempo / 1e6) / division; }
};

Written Convert(const SongRegisters& store, const ConversionSettings& settings) {
    MemorySink sink;
    MidiWriter writer;
    ConvertSong(store, settings, writer, sink);
    Written w;
    w.bytes.assign(sink.Bytes().begin(), sink.Bytes().end());
    w.tracks = test::Tracks(w.bytes);
    w.division = static_cast<std::uint16_t>(w.bytes[12] << 8 | w.bytes[13]);
    // The first track's meta events: delta, FF, type, length, data.
    const auto& first = w.tracks.at(0);
    std::uint32_t tick = 0;
    for (std::size_t at = 0; at < first.size();) {
        std::uint32_t delta = 0;
        while (first[at] & 0x80) delta = delta << 7 | (first[at++] & 0x7F);
        delta = delta << 7 | first[at++];
        tick += delta;
        const std::uint8_t type = first[at + 1];
        const std::size_t length = first[at + 2];
        const auto data = first.begin() + static_cast<std::ptrdiff_t>(at + 3);
        if (type == 0x51) w.tempo = std::uint32_t(data[0]) << 16 | data[1] << 8 | data[2];
        if (type == 0x58) w.fourFour = data[0] == 4 && data[1] == 2;
        if (type == 0x06) w.markers.emplace_back(tick, std::string(data, data + static_cast<std::ptrdiff_t>(length)));
        at += 3 + length;
    }
    return w;
}

// A note as it sounds on one track: the key plus the wheel, per tick.
struct HeardNote {
    std::uint32_t start, end;
    int key, velocity;
    std::vector<std::pair<std::uint32_t, double>> pitch;  // from tick: key + bend
};

// The notes of voice track `track` (1 to 5), with the wheel applied through
// the bend range the track announces (RPN 0), and where the wheel stood when
// each note started.
struct HeardTrack {
    std::vector<HeardNote> notes;
    std::vector<int> wheelAtNoteOn;
    std::optional<int> bendRange;
};

HeardTrack Hear(const Written& w, std::size_t track) {
    HeardTrack heard;
    int wheel = 0;
    std::map<int, int> rpn;
    std::map<int, std::size_t> sounding;
    for (const ChannelEvent& e : test::ChannelEvents(w.tracks.at(track))) {
        const int kind = e.status & 0xF0;
        if (kind == 0xB0) {
            if (e.data1 == 101 || e.data1 == 100) rpn[e.data1] = e.data2;
            if (e.data1 == 6 && rpn[101] == 0 && rpn[100] == 0) heard.bendRange = e.data2;
        } else if (kind == 0xE0) {
            wheel = (e.data1 | e.data2 << 7) - 8192;
            for (const auto& [key, n] : sounding)
                heard.notes[n].pitch.emplace_back(e.tick, key + wheel * heard.bendRange.value_or(2) / 8192.0);
        } else if (kind == 0x90) {
            if (auto it = sounding.find(e.data1); it != sounding.end()) {
                heard.notes[it->second].end = e.tick;
                sounding.erase(it);
            }
            if (e.data2 > 0) {
                sounding[e.data1] = heard.notes.size();
                heard.wheelAtNoteOn.push_back(wheel);
                heard.notes.push_back({e.tick, std::numeric_limits<std::uint32_t>::max(), e.data1, e.data2,
                                       {{e.tick, e.data1 + wheel * heard.bendRange.value_or(2) / 8192.0}}});
            }
        }
    }
    return heard;
}

// The pitch sounding at `tick`, if one note sounds.
std::optional<double> PitchAt(const HeardTrack& heard, std::uint32_t tick) {
    for (const auto& note : heard.notes) {
        if (tick < note.start || tick >= note.end) continue;
        double pitch = note.key;
        for (const auto& [from, value] : note.pitch)
            if (from <= tick) pitch = value;
        return pitch;
    }
    return std::nullopt;
}

double NoteOf(double hz, double a4 = 440.0) { return 69 + 12 * std::log2(hz / a4); }

ConversionSettings Faithful() { return FaithfulSettings(); }

// Voice A struck every `spacing` frames (3 frames of sound), `count` times.
std::unique_ptr<SongRegisters> Pulses(std::int32_t spacing, int count, std::uint16_t rate) {
    auto store = test::EmptyStore(spacing * count + 4);
    store->FrameRate = rate;
    for (int n = 0; n < count; ++n) SetTone(*store, 0, n * spacing, n * spacing + 3, 284, 15);
    return store;
}

TEST(SongTiming, AFrameLastsOneOverTheRateWithinTenPpm) {
    for (const std::uint16_t rate : {50, 56, 60, 100, 200}) {
        for (const int ticksPerFrame : {2, 6, 20}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << ticksPerFrame << " ticks a frame");
            auto store = Pulses(7, 50, rate);
            store->FrameCount = MaxFrames;
            SetTone(*store, 1, MaxFrames - 5, MaxFrames - 1, 284, 15);
            ConversionSettings settings = Faithful();
            settings.TicksPerFrame = ticksPerFrame;
            const Written w = Convert(*store, settings);
            EXPECT_TRUE(w.fourFour);
            // The last note starts at frame MaxFrames - 5: a whole number of ticks.
            const auto b = Hear(w, 2);
            ASSERT_EQ(b.notes.size(), 1u);
            EXPECT_EQ(b.notes[0].start, std::uint32_t(MaxFrames - 5) * ticksPerFrame);
            const double expected = (MaxFrames - 5) / double(rate);
            EXPECT_LT(std::abs(w.Seconds(b.notes[0].start) - expected) / expected, 10e-6);
        }
    }
}

TEST(SongTiming, TheRowIsASixteenthNoteAtOneTempo) {
    // One tempo writes its sixteenth lines from frame 0: the rhythm's row
    // where its grid starts there and its sixteenth lasts 75 ms or more,
    // else the longest whole-frame row holding 80 % of the struck notes from
    // frame 0, else 120 ms (tones alone: the next test). A quarter note is four rows, a frame a whole
    // number of ticks (five times as many for a row of 4.8 frames).
    struct Case {
        const char* name;
        std::uint16_t rate;
        std::vector<std::int32_t> strikes;  // frames where voice A starts to sound
        std::uint16_t division;
        std::uint32_t tempo;
        std::uint32_t ticksPerFrame;
    };
    std::vector<std::int32_t> every8, every5, every8From2, sixesAndThrees, paced;
    for (int n = 0; n < 40; ++n) {
        every8.push_back(8 * n);
        every5.push_back(5 * n);
        every8From2.push_back(2 + 8 * n);
        sixesAndThrees.push_back(6 * n + (n % 8 == 7 ? 3 : 0));
        paced.push_back(static_cast<std::int32_t>(std::lround(4.8 * n)));  // 50 Hz music at 60 Hz
    }
    const Case cases[] = {
        {"struck every 8 frames at 50 Hz", 50, every8, 4 * 8 * 6, 640000, 6},
        {"every 5 frames: 10 would hold only half", 50, every5, 4 * 5 * 6, 400000, 6},
        {"every 8 frames at 200 Hz is below 60 ms: every other one, 16", 200, every8, 4 * 16 * 6, 320000, 6},
        {"rows of 4.8 frames at 60 Hz", 60, paced, 4 * 24 * 6, 320000, 30},
        {"every 8 frames from frame 2: no row fits from frame 0, 120 ms", 50, every8From2, 4 * 6 * 6, 480000, 6},
        {"every 6 frames, one in 8 on 3: 3 is the rhythm's row but too fast a sixteenth, 6", 50, sixesAndThrees,
         4 * 6 * 6, 480000, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = test::EmptyStore(c.strikes.back() + 10);
        store->FrameRate = c.rate;
        for (const auto f : c.strikes) SetTone(*store, 0, f, f + 2, 284, 15);
        const Written w = Convert(*store, Faithful());
        EXPECT_EQ(w.division, c.division);
        EXPECT_EQ(w.tempo, c.tempo);
        const auto notes = Hear(w, 1).notes;
        ASSERT_EQ(notes.size(), c.strikes.size());
        for (std::size_t n = 0; n < notes.size(); ++n)
            EXPECT_EQ(notes[n].start, static_cast<std::uint32_t>(c.strikes[n]) * c.ticksPerFrame);
    }
}

TEST(SongTiming, AtOneTempoTheRowIsTheTonesNotTheDrumsAlone) {
    // Voice A struck every `toneEvery` frames from `toneFrom`, and a frame
    // of noise alone on voice C every `drumEvery` frames from 0.
    struct Case {
        const char* name;
        std::int32_t toneFrom, toneEvery, drumEvery;
        std::uint16_t division;
        std::uint32_t tempo;
    };
    const Case cases[] = {
        {"drums every 3 frames, tones every 12: twice the rhythm's 3 frames at most, 6", 0, 12, 3, 4 * 6 * 6,
         480000},
        {"drums every 8 frames, tones between them: the drums' row leaves the tones off, 120 ms", 3, 8, 8,
         4 * 6 * 6, 480000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = test::EmptyStore(400);
        for (std::int32_t f = c.toneFrom; f + 2 < 400; f += c.toneEvery) SetTone(*store, 0, f, f + 2, 284, 15);
        for (std::int32_t f = 0; f < 400; f += c.drumEvery) {
            store->Registers[7][f] = static_cast<std::uint8_t>(store->Registers[7][f] & ~0x20);
            store->Registers[10][f] = 15;
            store->Registers[6][f] = 5;
        }
        const Written w = Convert(*store, Faithful());
        EXPECT_EQ(w.division, c.division);
        EXPECT_EQ(w.tempo, c.tempo);
    }
}

TEST(SongTiming, ReattacksAndOneShotEnvelopeRestartsAreStruckNotes) {
    // Voice A sounds throughout; what strikes it comes every 10 frames.
    auto reattack = test::EmptyStore(200);
    auto restart = test::EmptyStore(200);
    SetTone(*reattack, 0, 0, 200, 284, 8);
    SetTone(*restart, 0, 0, 200, 284, 0x10);
    for (std::int32_t f = 0; f < 200; f += 10) {
        reattack->Registers[8][f] = 12;
        restart->Registers[13][f] = 0;  // a decay, heard for one ramp
        restart->Registers[11][f] = 0xFF;
    }
    for (const auto* store : {reattack.get(), restart.get()}) {
        const Written w = Convert(*store, Faithful());
        EXPECT_EQ(w.division, 4 * 10 * 6);
    }
}

TEST(ClockTuning, TheNearestSemitoneOfTheChipsPitch) {
    struct Case {
        const char* name;
        std::uint32_t songClock, clockOption;
        double a4;
        std::uint16_t period;
        int key;  // -1: no note
    };
    const Case cases[] = {
        {"Atari ST A4", 2000000, 0, 440, 284, 69},
        {"Amstrad CPC A4", 1000000, 0, 440, 142, 69},
        {"ZX Spectrum A4", 1773400, 0, 440, 252, 69},
        {"--clock replaces the song's", 2000000, 1000000, 440, 284, 57},
        {"--a4 415.3 moves A a semitone up", 2000000, 0, 415.3, 284, 70},
        {"top of the range: 125 kHz is no MIDI note", 2000000, 0, 440, 1, -1},
        {"bottom of the tone range", 2000000, 0, 440, 4095, 23},
        {"between two semitones, the nearer", 2000000, 0, 440, 276, 70},  // 452.9 Hz: 69.50 rounds up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = test::EmptyStore(10);
        store->ClockHz = c.songClock;
        SetTone(*store, 0, 0, 10, c.period, 15);
        ConversionSettings settings;
        settings.Tuning = TuningMode::Clock;
        settings.ClockHz = c.clockOption;
        settings.A4 = c.a4;
        const auto notes = test::NoteEvents(Convert(*store, settings).tracks.at(1));
        if (c.key < 0) {
            EXPECT_TRUE(notes.empty());
        } else {
            ASSERT_FALSE(notes.empty());
            EXPECT_EQ(notes[0].data1, c.key);
            const double clock = c.clockOption ? c.clockOption : c.songClock;
            EXPECT_LE(std::abs(NoteOf(clock / (16.0 * c.period), c.a4) - c.key), 0.5);
        }
    }
}

TEST(ClockTuning, TheEnvelopeBassBuzzesAtItsRepeatingPitch) {
    struct Case {
        const char* name;
        std::uint8_t shape;
        std::uint16_t period;  // all 16 bits
        double hz;             // 0: no note
    };
    const Case cases[] = {
        {"sawtooth: clock / (256 * period)", 8, 100, 2000000.0 / (256 * 100)},
        {"other sawtooth", 12, 60, 2000000.0 / (256 * 60)},
        {"triangle: clock / (512 * period)", 10, 100, 2000000.0 / (512 * 100)},
        {"other triangle", 14, 30, 2000000.0 / (512 * 30)},
        {"bit 12 counts: far below MIDI's range", 8, 0x1010, 0},
        {"a one-shot shape has no pitch", 9, 100, 0},
        {"period 0 has none either", 8, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = test::EmptyStore(10);
        SetTone(*store, 2, 0, 10, 0, 0x10, false);
        store->Registers[13][0] = c.shape;
        for (std::int32_t i = 0; i < 10; ++i) {
            store->Registers[11][i] = static_cast<std::uint8_t>(c.period);
            store->Registers[12][i] = static_cast<std::uint8_t>(c.period >> 8);
        }
        const Written w = Convert(*store, Faithful());
        const HeardTrack bass = Hear(w, 4);
        if (c.hz == 0) {
            EXPECT_TRUE(bass.notes.empty());
            continue;
        }
        ASSERT_EQ(bass.notes.size(), 1u);
        EXPECT_EQ(bass.notes[0].end, 10u * 6);
        EXPECT_NEAR(*PitchAt(bass, 0), NoteOf(c.hz), 0.01);
    }
}

TEST(Bends, ASlideIsOneNoteThatFollowsTheExactPitch) {
    // Up from 440 Hz by a whole tone over 20 frames, then a leap of a fifth.
    auto store = test::EmptyStore(40);
    for (std::int32_t i = 0; i < 20; ++i)
        SetTone(*store, 0, i, i + 1, static_cast<std::uint16_t>(std::lround(284.0 / std::pow(2.0, i / 120.0))), 15);
    SetTone(*store, 0, 20, 40, 190, 15);
    for (const int range : {2, 12}) {
        SCOPED_TRACE(testing::Message() << "bend range " << range);
        ConversionSettings settings = Faithful();
        settings.BendRange = range;
        settings.BendThreshold = 0;  // the fifth's few cents of detune too
        const Written w = Convert(*store, settings);
        const HeardTrack a = Hear(w, 1);
        EXPECT_EQ(a.bendRange, range);
        // The leap of 7 semitones leaves a range of 2 only.
        ASSERT_EQ(a.notes.size(), range == 2 ? 2u : 1u);
        for (std::int32_t i = 0; i < 40; ++i) {
            const auto pitch = PitchAt(a, static_cast<std::uint32_t>(i * 6));
            ASSERT_TRUE(pitch) << i;
            const auto period = static_cast<double>(store->Registers[0][i] | store->Registers[1][i] << 8);
            EXPECT_NEAR(*pitch, NoteOf(2000000.0 / (16 * period)), 0.01) << "frame " << i;
        }
        for (const int wheel : a.wheelAtNoteOn) EXPECT_EQ(wheel, 0) << "the wheel is centred before a note";
    }
}

TEST(Bends, TheWheelOnlyForMotionBeyondTheThreshold) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> periods;  // frame by frame, repeated over 40 frames
        int threshold;
        bool wheel;
    };
    const Case cases[] = {
        {"0.6 cents of detune: none", {284}, 5, false},
        {"6.7 cents: beyond 5", {283}, 5, true},
        {"but within 10", {283}, 10, false},
        {"threshold 0: every detune", {284}, 0, true},
        {"vibrato of 25 cents either way", {280, 284, 288, 284}, 5, true},
        {"a slide of a semitone", {284, 280, 276, 272, 268}, 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = test::EmptyStore(40);
        for (std::int32_t i = 0; i < 40; ++i) SetTone(*store, 0, i, i + 1, c.periods[std::size_t(i) % c.periods.size()], 15);
        ConversionSettings settings = Faithful();
        settings.BendThreshold = c.threshold;
        std::size_t wheels = 0;
        for (const ChannelEvent& e : test::ChannelEvents(Convert(*store, settings).tracks.at(1)))
            wheels += (e.status & 0xF0) == 0xE0;
        EXPECT_EQ(wheels > 0, c.wheel) << wheels;
        // Without --bends the threshold changes nothing.
        ConversionSettings plain = settings;
        plain.Bends = false;
        ConversionSettings other = plain;
        other.BendThreshold = 50 - c.threshold;
        EXPECT_EQ(Convert(*store, plain).bytes, Convert(*store, other).bytes);
    }
}

TEST(Bends, EveryVoiceTrackAnnouncesItsRangeAndAStrikeIsANewNote) {
    auto store = test::EmptyStore(20);
    SetTone(*store, 1, 0, 10, 284, 8);
    SetTone(*store, 1, 10, 20, 283, 15);  // a re-attack with a little detune
    const Written w = Convert(*store, Faithful());
    for (std::size_t track = 1; track <= 5; ++track) EXPECT_EQ(Hear(w, track).bendRange, 2) << track;
    const HeardTrack b = Hear(w, 2);
    ASSERT_EQ(b.notes.size(), 2u);
    EXPECT_EQ(b.notes[1].start, 60u);
    EXPECT_EQ(b.notes[1].velocity, 127);
    EXPECT_EQ(b.wheelAtNoteOn[1], 0);
}

TEST(SilenceEnds, ANoteEndsInTheFrameItsVoiceFallsSilent) {
    struct Case {
        const char* name;
        std::function<void(SongRegisters&)> silence;  // from frame 4 on; voice A plays frames 0 to 3
        std::uint32_t endFrame;
    };
    const Case cases[] = {
        {"volume 0", [](SongRegisters& s) { SetTone(s, 0, 4, 20, 284, 0); }, 4},
        {"tone off", [](SongRegisters& s) { SetTone(s, 0, 4, 20, 284, 15, false); }, 4},
        {"period 0", [](SongRegisters& s) { SetTone(s, 0, 4, 20, 0, 15); }, 4},
        {"a decay envelope has died away",
         [](SongRegisters& s) {
             // One ramp of 547 * 256 cycles at 2 MHz lasts 70 ms: 3.5 frames.
             SetTone(s, 0, 0, 20, 284, 0x10);
             s.Registers[13][0] = 0;
             for (std::int32_t i = 0; i < 20; ++i) {
                 s.Registers[11][i] = 547 & 0xFF;
                 s.Registers[12][i] = 547 >> 8;
             }
         },
         4},
        {"an envelope that ends high holds",
         [](SongRegisters& s) {
             SetTone(s, 0, 0, 20, 284, 0x10);
             s.Registers[13][0] = 13;
             for (std::int32_t i = 0; i < 20; ++i) s.Registers[11][i] = 1;
         },
         20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = test::EmptyStore(20);
        SetTone(*store, 0, 0, 4, 284, 15);
        c.silence(*store);
        ConversionSettings settings = Faithful();
        settings.Timing = TimingMode::Classic;
        const HeardTrack a = Hear(Convert(*store, settings), 1);
        ASSERT_EQ(a.notes.size(), 1u);
        EXPECT_EQ(a.notes[0].end, c.endFrame * 6);
    }
}

TEST(SilenceEnds, EnvelopeVoicesSoundOnlyWhenAsked) {
    auto store = test::EmptyStore(20);
    SetTone(*store, 0, 0, 20, 284, 0x10);
    store->Registers[13][0] = 14;
    store->Registers[11][0] = 50;
    ConversionSettings settings = Faithful();
    EXPECT_EQ(Hear(Convert(*store, settings), 1).notes.size(), 1u);
    settings.EnvelopeVoices = false;
    EXPECT_TRUE(Hear(Convert(*store, settings), 1).notes.empty());
    EXPECT_TRUE(Hear(Convert(*store, ConversionSettings{}), 1).notes.empty());
}

TEST(LoopMarkers, WhereTheSongLoopsAndEnds) {
    auto store = Pulses(8, 5, 50);
    const std::int32_t frames = store->FrameCount;
    for (const std::int32_t loop : {-1, 0, 16, frames}) {
        SCOPED_TRACE(loop);
        store->LoopFrame = loop;
        const Written w = Convert(*store, Faithful());
        if (loop < 0 || loop >= frames) {
            EXPECT_TRUE(w.markers.empty());
        } else {
            const std::vector<std::pair<std::uint32_t, std::string>> expected = {
                {std::uint32_t(loop) * 6, "loopStart"}, {std::uint32_t(frames) * 6, "loopEnd"}};
            EXPECT_EQ(w.markers, expected);
        }
    }
    store->LoopFrame = 16;
    ConversionSettings settings = Faithful();
    settings.LoopMarkers = false;
    EXPECT_TRUE(Convert(*store, settings).markers.empty());
}

TEST(ConversionSettingsCheck, TheEngineRefusesValuesOutOfRange) {
    struct Case {
        const char* name;
        std::function<void(ConversionSettings&)> set;
    };
    const Case cases[] = {
        {"center frequency 0", [](auto& s) { s.CenterFrequency = 0; }},
        {"center frequency off its half steps", [](auto& s) { s.CenterFrequency = 493.3; }},
        {"center frequency not a number", [](auto& s) { s.CenterFrequency = std::nan(""); }},
        {"tempo 1", [](auto& s) { s.TicksPerFrame = 1; }},
        {"tempo 21", [](auto& s) { s.TicksPerFrame = 21; }},
        {"sensitivity 7", [](auto& s) { s.Sensitivity = 7; }},
        {"A4 at 0 Hz", [](auto& s) { s.A4 = 0; }},
        {"clock of 50 Hz", [](auto& s) { s.ClockHz = 50; }},
        {"bend range 0", [](auto& s) { s.BendRange = 0; }},
        {"a timing no option names", [](auto& s) { s.Timing = static_cast<TimingMode>(7); }},
    };
    const auto store = Pulses(8, 3, 50);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionSettings settings;
        c.set(settings);
        EXPECT_THROW(CheckSettings(settings), SettingsError);
        MemorySink sink;
        MidiWriter writer;
        EXPECT_THROW(ConvertSong(*store, settings, writer, sink), SettingsError);
        EXPECT_EQ(sink.Size(), 0u) << "nothing written";
    }
    EXPECT_NO_THROW(CheckSettings(ConversionSettings{}));
    EXPECT_NO_THROW(CheckSettings(Faithful()));
}

}  // namespace
}  // namespace velmora
