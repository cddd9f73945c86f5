// One rule says when a voice is struck; the row search and the notes written
// must give the same answer for the same registers.
#include "convert/ConversionSettings.h"
#include "convert/RowFinder.h"
#include "engine/ConvertCommand.h"
#include "frames/FrameDecoder.h"
#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "song/SongRegisters.h"
#include "support/MidiEvents.h"
#include "support/SongBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace velmora {
namespace {

constexpr std::uint16_t Period = 284;  // about 440 Hz at 2 MHz
// A one-shot ramp of this envelope period lasts 0.5 s: 25 frames at 50 Hz.
constexpr std::uint16_t SlowEnvelope = 4000;

void Volumes(SongRegisters& s, int voice, std::vector<std::uint8_t> perFrame) {
    for (std::size_t i = 0; i < perFrame.size(); ++i)
        test::SetTone(s, voice, static_cast<std::int32_t>(i), static_cast<std::int32_t>(i) + 1, Period, perFrame[i]);
}

// Voice `voice` plays the envelope for all 30 frames, its shape written at
// `writes`; 255 (no write) elsewhere.
void Envelope(SongRegisters& s, int voice, std::uint8_t shape, std::vector<std::int32_t> writes) {
    test::SetTone(s, voice, 0, 30, Period, EnvelopeMode);
    for (std::int32_t i = 0; i < 30; ++i) {
        s.Registers[11][i] = SlowEnvelope & 0xFF;
        s.Registers[12][i] = SlowEnvelope >> 8;
    }
    for (const std::int32_t frame : writes) s.Registers[13][frame] = shape;
}

struct Case {
    const char* name;
    std::function<void(SongRegisters&)> play;  // on a silent song of 30 frames
    std::vector<std::int32_t> struck;          // frames, once per voice struck
};

std::vector<Case> Cases() {
    std::vector<Case> cases = {
        {"8 to 12 is a re-attack", [](auto& s) { Volumes(s, 0, {8, 8, 12, 12}); }, {0, 2}},
        {"8 to 11 is not", [](auto& s) { Volumes(s, 0, {8, 8, 11, 11}); }, {0}},
        {"jumps of 3, 4 and 5 steps", [](auto& s) { Volumes(s, 1, {2, 5, 2, 6, 2, 7, 7}); }, {0, 3, 5}},
        {"a fall and a rise of 3 from it", [](auto& s) { Volumes(s, 2, {15, 9, 12, 12}); }, {0}},
        {"from silence, however quiet", [](auto& s) { Volumes(s, 0, {0, 1, 0, 1}); }, {1, 3}},
        {"shape 14 rewritten every frame is one held note",
         [](auto& s) {
             std::vector<std::int32_t> every(30);
             for (int i = 0; i < 30; ++i) every[static_cast<std::size_t>(i)] = i;
             Envelope(s, 0, 14, every);
         },
         {0}},
        {"shape 0 rewritten every 10 frames is a note per write", [](auto& s) { Envelope(s, 1, 0, {0, 10, 20}); },
         {0, 10, 20}},
        {"255 is no write", [](auto& s) { Envelope(s, 2, 9, {0}); }, {0}},
    };
    // Every shape on every voice, written at 0 and 10: the repeating shapes
    // buzz on, the one-shot ones strike again.
    for (int voice = 0; voice < ToneVoiceCount; ++voice)
        for (std::uint8_t shape = 0; shape < 16; ++shape) {
            const bool repeating = (shape & 0x09) == 0x08;
            cases.push_back({"", [voice, shape](auto& s) { Envelope(s, voice, shape, {0, 10}); },
                             repeating ? std::vector<std::int32_t>{0} : std::vector<std::int32_t>{0, 10}});
        }
    return cases;
}

// The frames at which the written file strikes a tone voice.
std::vector<std::int32_t> NoteStarts(const SongRegisters& store, const ConversionSettings& settings) {
    MemorySink sink;
    MidiWriter writer;
    ConvertSong(store, settings, writer, sink);
    std::vector<std::int32_t> starts;
    const auto tracks = test::Tracks(sink.Bytes());
    for (std::size_t t = 1; t <= 3; ++t)
        for (const auto& e : test::NoteEvents(tracks.at(t)))
            if (e.data2 != 0) starts.push_back(static_cast<std::int32_t>(e.tick) / settings.TicksPerFrame);
    std::sort(starts.begin(), starts.end());
    return starts;
}

TEST(StruckNote, OneRuleForTheRowSearchAndTheNotes) {
    ConversionSettings settings;
    settings.EndAtSilence = true;
    settings.EnvelopeVoices = true;
    int n = 0;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(*c.name ? c.name : "shape case " + std::to_string(n));
        ++n;
        auto store = test::EmptyStore(30);
        c.play(*store);
        EXPECT_EQ(FindRhythmOnsets(*store, settings).Struck, c.struck) << "the row search";
        EXPECT_EQ(NoteStarts(*store, settings), c.struck) << "the written notes";
    }
}

}  // namespace
}  // namespace velmora
