#include "convert/Arrangement.h"

#include "convert/ArpeggioChords.h"
#include "convert/BlipMerge.h"
#include "convert/ChipPitch.h"
#include "convert/ConversionSettings.h"
#include "convert/GmDrums.h"
#include "convert/Quantize.h"
#include "model/NoteModel.h"
#include "convert/VelocityTable.h"

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

constexpr std::uint8_t GmDrumChannel = 9;
constexpr std::uint8_t NoProgram = 128;

std::int32_t End(const Note& note) { return note.Start + note.Length; }

// The wheel as it stands in `frame` of `note`: centred at the start.
std::int16_t WheelAt(const Note& note, std::int32_t frame) {
    std::int16_t wheel = 0;
    for (const BendPoint& point : note.Bends) {
        if (point.Frame > frame) break;
        wheel = point.Wheel;
    }
    return wheel;
}

// The part of `note` from `from` on, struck anew there with the wheel as it stood.
Note Tail(const Note& note, std::int32_t from) {
    Note tail = note;
    tail.Start = from;
    tail.Length = End(note) - from;
    tail.Bends.clear();
    if (const std::int16_t wheel = WheelAt(note, from); wheel != 0) tail.Bends.push_back({from, wheel});
    for (const BendPoint& point : note.Bends)
        if (point.Frame > from) tail.Bends.push_back(point);
    tail.Expression.clear();
    if (const std::uint8_t value = ExpressionAt(note, from); value != FullExpression)
        tail.Expression.push_back({from, value});
    for (const ExpressionPoint& point : note.Expression)
        if (point.Frame > from) tail.Expression.push_back(point);
    return tail;
}

Note Head(const Note& note, std::int32_t to) {
    Note head = note;
    head.Length = to - note.Start;
    std::erase_if(head.Bends, [&](const BendPoint& point) { return point.Frame >= to; });
    std::erase_if(head.Expression, [&](const ExpressionPoint& point) { return point.Frame >= to; });
    return head;
}

void SortByStart(std::vector<Note>& notes) {
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note& a, const Note& b) { return a.Start < b.Start; });
}

// A stretch of frames [From, To) to clear of a voice's notes.
struct FrameRange {
    std::int32_t From;
    std::int32_t To;
};

// What clearing a range would do to the notes that reach into it: notes
// inside go, a note reaching in is cut short, a note reaching out starts
// again at the range's end.
struct ClearCount {
    int removedStrikes = 0;  // notes that started inside
    int addedStrikes = 0;    // notes struck again at the end
    std::uint8_t loudest = 1;
};

bool Overlaps(const Note& note, const FrameRange& range) {
    return note.Start < range.To && End(note) > range.From;
}

// Clears `ranges` (ordered by From) of `notes` (ordered by Start) in one
// sweep. For each range, `decide(count)` says whether to clear it and gives
// the notes to put in its place. Only the notes that may still reach into a
// range are looked at, so a song with thousands of runs stays linear.
template <typename Decide>
void ClearRanges(std::vector<Note>& notes, const std::vector<FrameRange>& ranges, Decide decide) {
    if (ranges.empty()) return;
    std::vector<Note> in = std::move(notes);
    std::vector<Note> out;
    out.reserve(in.size());
    std::size_t next = 0;     // first note of `in` not yet in `out`
    std::size_t settled = 0;  // notes of `out` before it end before every later range
    for (const FrameRange& range : ranges) {
        while (next < in.size() && in[next].Start < range.To) out.push_back(std::move(in[next++]));
        while (settled < out.size() && End(out[settled]) <= range.From) ++settled;
        ClearCount count;
        for (std::size_t i = settled; i < out.size(); ++i) {
            const Note& note = out[i];
            if (!Overlaps(note, range)) continue;
            if (note.Start >= range.From) ++count.removedStrikes;
            if (End(note) > range.To) ++count.addedStrikes;
            count.loudest = std::max(count.loudest, note.Velocity);
        }
        std::vector<Note> added;
        if (!decide(range, count, added)) continue;
        std::vector<Note> window;
        for (std::size_t i = settled; i < out.size(); ++i) {
            Note& note = out[i];
            if (!Overlaps(note, range)) {
                window.push_back(std::move(note));
                continue;
            }
            const bool reachesOut = End(note) > range.To;
            Note tail = reachesOut ? Tail(note, range.To) : Note{};
            if (note.Start < range.From) window.push_back(Head(note, range.From));
            if (reachesOut) window.push_back(std::move(tail));
        }
        for (Note& note : added) window.push_back(std::move(note));
        SortByStart(window);
        out.resize(settled);
        for (Note& note : window) out.push_back(std::move(note));
    }
    while (next < in.size()) out.push_back(std::move(in[next++]));
    notes = std::move(out);
}

void FoldVoice(Voice& voice, std::int32_t frameCount, std::uint8_t bendRange) {
    const std::vector<ArpeggioRun> runs = FindArpeggioRuns(NotePerFrame(voice, frameCount, bendRange));
    std::vector<FrameRange> ranges;
    for (const ArpeggioRun& run : runs) ranges.push_back({run.FirstFrame, run.FirstFrame + run.FrameCount});
    std::size_t index = 0;
    ClearRanges(voice.Notes, ranges, [&](const FrameRange& range, const ClearCount& count, std::vector<Note>& chord) {
        const ArpeggioRun& run = runs[index++];
        // A run held in one bent note gains nothing from a chord.
        const int chordStrikes = static_cast<int>(run.Notes.size()) + count.addedStrikes;
        if (chordStrikes > count.removedStrikes) return false;
        for (const std::uint8_t key : run.Notes)
            chord.push_back({range.From, range.To - range.From, key, count.loudest, {}});
        return true;
    });
}

}  // namespace

std::vector<std::int16_t> NotePerFrame(const Voice& voice, std::int32_t frameCount, std::uint8_t bendRange) {
    std::vector<std::int16_t> notes(static_cast<std::size_t>(std::max(frameCount, 0)), SilentFrame);
    for (const Note& note : voice.Notes) {
        const std::int32_t end = std::min(End(note), frameCount);
        std::size_t bend = 0;
        std::int16_t wheel = 0;
        for (std::int32_t frame = std::max(note.Start, 0); frame < end; ++frame) {
            while (bend < note.Bends.size() && note.Bends[bend].Frame <= frame) wheel = note.Bends[bend++].Wheel;
            const long key = note.Key + std::lround(BendSemitones(wheel, bendRange));
            // A wheel can bend a note past the keys MIDI has; such frames
            // can be no chord's note.
            notes[static_cast<std::size_t>(frame)] = key >= 0 && key <= 127 ? static_cast<std::int16_t>(key) : SilentFrame;
        }
    }
    return notes;
}

void FoldArpeggiosIntoChords(NoteModel& model) {
    for (Voice& voice : model.Voices)
        if (voice.Kind != VoiceKind::Noise) FoldVoice(voice, model.FrameCount, model.BendRange);
}

void MoveDrumsToGmChannel(NoteModel& model, const SongRegisters& store, const ConversionSettings& settings) {
    const SongDrums drums = FindDrums(store, settings);
    for (Voice& voice : model.Voices) {
        std::vector<FrameRange> ranges;
        for (const ToneDrum& drum : drums.ToneDrums)
            if (voice.Kind == static_cast<VoiceKind>(drum.Voice))
                ranges.push_back({drum.FirstFrame, drum.FirstFrame + drum.FrameCount});
        std::stable_sort(ranges.begin(), ranges.end(),
                         [](const FrameRange& a, const FrameRange& b) { return a.From < b.From; });
        ClearRanges(voice.Notes, ranges, [](const FrameRange&, const ClearCount&, std::vector<Note>&) { return true; });
    }
    for (Voice& voice : model.Voices) {
        if (voice.Kind != VoiceKind::Noise) continue;
        voice.Channel = GmDrumChannel;
        voice.Program = NoProgram;
        voice.Notes.clear();
        for (const DrumHit& hit : drums.Hits)
            voice.Notes.push_back({hit.Frame, hit.Frames, hit.Note, VelocityTable[hit.Volume & 0x0F], {}});
    }
}

void ArrangeNotes(NoteModel& model, const SongRegisters& store, const ConversionSettings& settings) {
    // Blips first, while each voice still plays one note at a time.
    if (settings.MergeBlips)
        for (Voice& voice : model.Voices)
            if (voice.Kind != VoiceKind::Noise) MergeBlips(voice, FrameRateHz(store), model.BendRange);
    // Drums before chords: the frames a tone voice gives to a drum are no arpeggio.
    if (settings.Drums == DrumsMode::Gm) MoveDrumsToGmChannel(model, store, settings);
    if (settings.Chords) FoldArpeggiosIntoChords(model);
    // Last, on the notes as they will be written.
    if (settings.Quantize) QuantizeNotes(model);
    for (Voice& voice : model.Voices)
        voice.Included = (settings.Voices >> static_cast<int>(voice.Kind) & 1) != 0;
}

}  // namespace velmora
