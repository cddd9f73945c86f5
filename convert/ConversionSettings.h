// The values that steer every conversion and the presets.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// How frames become MIDI time: 18.75 ms a frame at the default tempo
// (classic), the song's own frame rate with its row a sixteenth note at one
// tempo (song), or every row a sixteenth through a tempo map that follows
// the song's changes of speed and groove (rows).
enum class TimingMode : std::uint8_t { Classic, Song, Rows };
// How periods become notes: semitone bins around the center frequency
// (center), or the nearest equal-tempered note of the chip's real pitch (clock).
enum class TuningMode : std::uint8_t { Center, Clock };
// What the noise voice becomes: its own pitched track (classic), or General
// MIDI percussion on the drum channel (gm).
enum class DrumsMode : std::uint8_t { Classic, Gm };

// The voices as options name them, in the order of their tracks.
inline constexpr std::array<std::string_view, 5> VoiceNames = {"A", "B", "C", "bass", "noise"};
inline constexpr std::size_t NoiseVoice = 4;
inline constexpr std::uint8_t AllVoices = 0x1F;

// With --bends, a held note whose pitch stays within this many cents of its
// key sends no wheel moves (the default and --faithful's).
inline constexpr std::int32_t FaithfulBendThreshold = 5;

// Every value here has its range, its default's text and its help in the
// option table (convert/ConversionOptions.h); the defaults are these.
struct ConversionSettings {
    double CenterFrequency = 493.0;  // 340.0 to 540.0 in steps of 0.5
    std::int32_t TicksPerFrame = 6;  // MIDI ticks per chip frame, 2 to 20
    std::int32_t Sensitivity = 2;    // frames before a drop to silence ends a note, 2 to 6
    std::uint8_t NoteOffset = 12;    // added to every tone and envelope note value
    TimingMode Timing = TimingMode::Classic;
    TuningMode Tuning = TuningMode::Center;
    double A4 = 440.0;               // Hz, for TuningMode::Clock
    std::uint32_t ClockHz = 0;       // the chip's clock; 0: as the song declares
    bool Bends = false;              // pitch-wheel events follow the exact pitch
    std::int32_t BendRange = 2;      // semitones either way, for Bends
    std::int32_t BendThreshold = FaithfulBendThreshold;  // cents a held note strays with no wheel moves, 0 to 50
    bool EnvelopeVoices = false;     // tone voices in envelope mode sound
    bool EndAtSilence = false;       // notes end in the frame their voice falls silent
    bool LoopMarkers = false;        // loopStart/loopEnd markers where the song loops
    bool Dynamics = false;           // velocity from a note's loudest frame, expression frame by frame
    bool Chords = false;             // fast arpeggios written as the chords they spell
    bool MergeBlips = false;         // a short attack at another pitch joins the note it leads into
    bool Quantize = false;           // note starts and ends on the row's lines (not with classic timing)
    DrumsMode Drums = DrumsMode::Classic;
    // General MIDI program of each voice's track, in the order of VoiceNames.
    std::array<std::uint8_t, 5> Programs = {80, 80, 80, 87, 120};
    std::uint8_t Voices = AllVoices;  // bit v set: the track of VoiceNames[v] is written

    bool operator==(const ConversionSettings&) const = default;
};

// The classic conversion: every setting at its default but those the
// classic window offered (center frequency, tempo, sensitivity). Its files
// are frozen byte for byte.
constexpr bool IsClassic(const ConversionSettings& s) {
    const ConversionSettings d;
    return s.NoteOffset == d.NoteOffset && s.Timing == d.Timing && s.Tuning == d.Tuning && s.A4 == d.A4 &&
           s.ClockHz == d.ClockHz && s.Bends == d.Bends && s.BendRange == d.BendRange &&
           s.BendThreshold == d.BendThreshold && s.EnvelopeVoices == d.EnvelopeVoices &&
           s.EndAtSilence == d.EndAtSilence && s.LoopMarkers == d.LoopMarkers && s.Dynamics == d.Dynamics &&
           s.Chords == d.Chords && s.MergeBlips == d.MergeBlips && s.Quantize == d.Quantize && s.Drums == d.Drums &&
           s.Programs == d.Programs && s.Voices == d.Voices;
}

struct Preset {
    std::string_view Text;
    double CenterFrequency;  // Hz
};

inline constexpr std::array<Preset, 9> Presets{{
    {"Most common settings", 493.0},
    {"Brannock", 460.0},
    {"Tovellin", 491.5},
    {"Marsk", 496.0},
    {"Ulvedon", 496.0},
    {"Corriban", 460.0},
    {"Pelgrave", 440.0},
    {"Istrand", 460.0},
    {"Orwyn", 440.0},
}};

}  // namespace velmora
