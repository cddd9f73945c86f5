// The conversion held as data: what each voice of the chip plays, note by
// note in chip frames, before any file is written.
//
// The voice converters build it, options that rearrange the music (chords,
// drums) transform it, and sinks read it: the MIDI writer, the piano roll,
// the MIDI renderer. A sink never needs to know which options ran.
//
// Time is counted in chip frames throughout; Timing says how frames become
// MIDI ticks and real time. A note sounds from the start of frame Start to
// the start of frame Start + Length.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// The pitch wheel from a frame on, as an offset from the centre in wheel
// steps: -8192 to 8191, where +-8192 is the song's bend range
// (NoteModel::BendRange semitones).
struct BendPoint {
    std::int32_t Frame;
    std::int16_t Wheel;
    bool operator==(const BendPoint&) const = default;
};

// The expression (controller 11) from a frame on: 127 is the note's loudest
// frame, the one its velocity comes from; lower values are quieter on
// General MIDI's curve, 40·log10(value / 127) dB, and 0 is silent.
struct ExpressionPoint {
    std::int32_t Frame;
    std::uint8_t Value;
    bool operator==(const ExpressionPoint&) const = default;
};

struct Note {
    std::int32_t Start;     // first frame it sounds
    std::int32_t Length;    // in frames, at least 1
    std::uint8_t Key;       // MIDI note number, 0 to 127
    std::uint8_t Velocity;  // 1 to 127
    // Where the wheel moves while the note sounds, in frame order, all within
    // the note. The wheel is centred when a note starts; a point at Start
    // detunes the note from its first frame on.
    std::vector<BendPoint> Bends;
    // How its loudness moves, in frame order, all within the note; empty: it
    // holds its velocity. The expression is 127 when a note starts, or the
    // point's value at Start.
    std::vector<ExpressionPoint> Expression = {};
    bool operator==(const Note&) const = default;
};

// The voices of the chip, in the order of their MIDI tracks.
enum class VoiceKind : std::uint8_t { ToneA, ToneB, ToneC, EnvelopeBass, Noise };
inline constexpr std::size_t VoiceCount = 5;

struct Voice {
    VoiceKind Kind = VoiceKind::ToneA;
    std::uint8_t Channel = 0;   // MIDI channel, 0 to 15
    std::uint8_t Program = 0;   // General MIDI program; 128 or more: none is set
    // Ordered by Start. The converters never let two notes of one voice
    // overlap; an arrangement may (chords), as long as equal keys do not.
    std::vector<Note> Notes;
    bool Included = true;  // false: left out of the file (--voices)
    std::string Name;      // the track's name; empty: none is written
};

// How frames become MIDI time: a frame is always a whole number of ticks,
// and one tempo holds for the whole song.
struct Timing {
    std::int32_t TicksPerFrame = 6;
    std::uint16_t TicksPerQuarter = 192;               // the file's division
    std::uint32_t MicrosecondsPerQuarter = 600000;     // the one tempo
    // The song's row (the spacing of its notes) in frames; it lasts a
    // sixteenth note. 0 when the timing does not follow the song.
    std::int32_t RowFrames = 0;
    // Of the struck notes, the share on the row's grid counted from frame 0.
    double ShareOnRow = 0.0;

    // The MIDI tick at which frame `frame` starts.
    std::uint32_t TickOf(std::int32_t frame) const {
        return static_cast<std::uint32_t>(frame) * static_cast<std::uint32_t>(TicksPerFrame);
    }
};

// A text marker on the first track ("loopStart", "loopEnd").
struct Marker {
    std::int32_t Frame;
    std::string Text;
    bool operator==(const Marker&) const = default;
};

struct NoteModel {
    std::string Title;  // Windows ANSI bytes, as stored in the song
    std::int32_t FrameCount = 0;
    Timing Time;
    // Semitones either way at full wheel; 0 when no voice bends (and no bend
    // range is announced).
    std::uint8_t BendRange = 0;
    std::vector<Marker> Markers;  // in frame order
    // Every track lasts to the song's end; otherwise each ends at its last
    // event, as the classic conversion's files do.
    bool TracksLastTheSong = false;
    std::array<Voice, VoiceCount> Voices;
};

// The wheel's offset in semitones.
constexpr double BendSemitones(std::int16_t wheel, std::uint8_t bendRange) {
    return wheel * static_cast<double>(bendRange) / 8192.0;
}

inline constexpr std::uint8_t FullExpression = 127;

// The expression as it stands in `frame` of `note`.
inline std::uint8_t ExpressionAt(const Note& note, std::int32_t frame) {
    std::uint8_t value = FullExpression;
    for (const ExpressionPoint& point : note.Expression) {
        if (point.Frame > frame) break;
        value = point.Value;
    }
    return value;
}

}  // namespace velmora
