/*
 * Snaps each voice's notes to row lines and rebuilds its note list. QuantizeNotes shares one
 * RowLines, a converter between frames and line numbers, across the voices; QuantizeVoice moves
 * both ends of a note and ClampBends trims its bends to the result. Notes that keep some length
 * claim their frames first, and those that collapsed then compete for what is free.
 */
#include "convert/Quantize.h"

#include "model/NoteModel.h"

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

class RowLines {
public:
    explicit RowLines(const Timing& timing) : timing_(timing), sixteenth_(timing.TicksPerQuarter / 4.0) {}

    // The row line nearest the start of `frame`, by its number.
    long Nearest(std::int32_t frame) const { return std::lround(timing_.TickOf(frame) / sixteenth_); }
    // The frame nearest row line `line`.
    std::int32_t FrameOf(long line) const {
        return static_cast<std::int32_t>(std::lround(timing_.FrameAt(static_cast<double>(line) * sixteenth_)));
    }

private:
    const Timing& timing_;
    double sixteenth_;
};

// Keeps the bends within [start, end), a bend before the start moved to it.
void ClampBends(Note& note) {
    std::vector<BendPoint> kept;
    for (const BendPoint& point : note.Bends) {
        // The break relies on bends being in frame order. With Start 10 and Length 5, bends at 7,
        // 9 and 12 leave the wheel of 9 at frame 10, then the one at 12.
        if (point.Frame >= note.Start + note.Length) break;
        if (point.Frame <= note.Start) {
            kept.assign(1, {note.Start, point.Wheel});
        } else {
            kept.push_back(point);
        }
    }
    note.Bends = std::move(kept);
}

void QuantizeVoice(Voice& voice, const RowLines& lines, std::int32_t frameCount) {
    std::vector<Note> kept, vanishing;
    for (Note& note : voice.Notes) {
        const long first = lines.Nearest(note.Start);
        const std::int32_t start = lines.FrameOf(first);
        const std::int32_t end = lines.FrameOf(lines.Nearest(note.Start + note.Length));
        note.Start = start;
        if (end > start) {
            note.Length = end - start;
            ClampBends(note);
            kept.push_back(std::move(note));
        } else {
            // With lines at frames 10 and 15, a note from 11 to 12 has both ends on 10 and gets
            // length 5.
            note.Length = std::max(1, lines.FrameOf(first + 1) - start);
            ClampBends(note);
            vanishing.push_back(std::move(note));
        }
    }
    // Which note holds each frame (its start), to find free rows.
    const auto span = static_cast<std::size_t>(std::max(frameCount, 0)) + 1;
    // The start is stored instead of a flag so that notes struck on the same line can share
    // frames.
    std::vector<std::int32_t> heldBy(span, -1);
    const auto hold = [&](const Note& note) {
        for (std::int32_t f = std::max(note.Start, 0); f < note.Start + note.Length && f < frameCount + 1; ++f)
            heldBy[static_cast<std::size_t>(f)] = note.Start;
    };
    for (const Note& note : kept) hold(note);
    for (Note& note : vanishing) {
        bool free = true;
        for (std::int32_t f = std::max(note.Start, 0); free && f < note.Start + note.Length && f < frameCount + 1; ++f)
            free = heldBy[static_cast<std::size_t>(f)] < 0 || heldBy[static_cast<std::size_t>(f)] == note.Start;
        if (!free) continue;
        hold(note);
        kept.push_back(std::move(note));
    }
    // Collapsed notes that found room were appended at the back, so start order has to be
    // restored.
    std::stable_sort(kept.begin(), kept.end(), [](const Note& a, const Note& b) { return a.Start < b.Start; });
    voice.Notes = std::move(kept);
}

}  // namespace

void QuantizeNotes(NoteModel& model) {
    if (model.Time.RowFrames <= 0) return;
    const RowLines lines(model.Time);
    for (Voice& voice : model.Voices) QuantizeVoice(voice, lines, model.FrameCount);
    // Set last, since RowLines reads this same timing while the voices are converted.
    model.Time.OnRowLines = true;
}

}  // namespace velmora
