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

// A stretch of a tempo map: from frame Frame, which starts at tick Tick, on,
// Ticks ticks last Frames frames, at MicrosecondsPerQuarter. A frame inside
// starts at the tick nearest its share of the stretch.
struct TempoSegment {
    std::int32_t Frame = 0;
    std::uint32_t Tick = 0;
    std::int32_t Frames = 1;  // above 0
    std::uint32_t Ticks = 1;  // above 0
    std::uint32_t MicrosecondsPerQuarter = 500000;
    bool operator==(const TempoSegment&) const = default;
};

// How frames become MIDI ticks and real time: either one tempo with every
// frame TicksPerFrame ticks, or a tempo map (TempoMap) whose stretches keep
// each row a sixteenth note where the song changes speed.
struct Timing {
    std::int32_t TicksPerFrame = 6;
    std::uint16_t TicksPerQuarter = 192;               // the file's division
    std::uint32_t MicrosecondsPerQuarter = 600000;     // the one tempo (the first of a map)
    // The song's row (the spacing of its notes): RowFrames / RowDivisor
    // frames, its grid's first line at RowPhase / RowDivisor frames.
    // RowFrames 0: the timing does not follow the song.
    std::int32_t RowFrames = 0;
    // Of the struck notes, the share on the row's grid at its phase.
    double ShareOnRow = 0.0;
    std::int32_t RowDivisor = 1;
    std::int32_t RowPhase = 0;
    // The song's frames a second where the timing keeps real time; 0 for
    // the classic timing.
    double FrameRate = 0.0;
    // In frame order, the first at frame 0 and tick 0; empty: one tempo.
    std::vector<TempoSegment> TempoMap;
    // The notes were moved onto the row lines: the frame nearest a line
    // starts on the line's tick itself (a row line may fall between frames).
    bool OnRowLines = false;

    // The MIDI tick at which frame `frame` starts.
    std::uint32_t TickOf(std::int32_t frame) const {
        const std::uint32_t tick = ExactTickOf(frame);
        if (!OnRowLines || TicksPerQuarter < 4) return tick;
        const std::uint32_t sixteenth = TicksPerQuarter / 4u;
        const std::uint32_t line = (tick + sixteenth / 2) / sixteenth * sixteenth;
        const double nearest = FrameAt(line);
        return static_cast<std::int32_t>(nearest + 0.5) == frame ? line : tick;
    }

    // The frame (with its fraction) sounding at tick `tick`: the inverse of TickOf.
    double FrameAt(double tick) const {
        if (TempoMap.empty()) return tick / TicksPerFrame;
        std::size_t low = 0, high = TempoMap.size();
        while (high - low > 1) {
            const std::size_t mid = (low + high) / 2;
            (TempoMap[mid].Tick <= tick ? low : high) = mid;
        }
        const TempoSegment& s = TempoMap[low];
        return s.Frame + (tick - s.Tick) * s.Frames / static_cast<double>(s.Ticks);
    }

    // How long a frame plays in the file: 1/rate where the timing keeps real
    // time (a tempo map keeps it exactly), else what the one tempo gives.
    double SecondsPerFrame() const {
        if (FrameRate > 0) return 1.0 / FrameRate;
        return TicksPerFrame * static_cast<double>(MicrosecondsPerQuarter) / TicksPerQuarter / 1e6;
    }

private:
    std::uint32_t ExactTickOf(std::int32_t frame) const {
        if (TempoMap.empty())
            return static_cast<std::uint32_t>(frame) * static_cast<std::uint32_t>(TicksPerFrame);
        const TempoSegment& s = SegmentOfFrame(frame);
        if (frame <= s.Frame) return s.Tick;
        const auto frames = static_cast<std::uint64_t>(frame - s.Frame);
        return s.Tick + static_cast<std::uint32_t>((2 * frames * s.Ticks + static_cast<std::uint64_t>(s.Frames)) /
                                                   (2 * static_cast<std::uint64_t>(s.Frames)));
    }

    const TempoSegment& SegmentOfFrame(std::int32_t frame) const {
        std::size_t low = 0, high = TempoMap.size();
        while (high - low > 1) {
            const std::size_t mid = (low + high) / 2;
            (TempoMap[mid].Frame <= frame ? low : high) = mid;
        }
        return TempoMap[low];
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
