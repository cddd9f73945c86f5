#include "midi/NoteModelWriter.h"

#include "midi/ByteSink.h"
#include "midi/MidiWriter.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velmora {
namespace {

// Texts are cut to what the oldest readers of these files show.
constexpr std::size_t MaxTextLength = 50;
constexpr std::uint8_t TitleText = 0x03, TrackNameText = 0x03, MarkerText = 0x06;
constexpr std::uint8_t NoProgram = 128;
constexpr int FullChannelVolume = 127;

std::string Cut(std::string_view text) { return std::string(text.substr(0, MaxTextLength)); }

// At one tick: notes end, then start, then bend, then change loudness.
enum class Order : std::uint8_t { Ends, Starts, Bends, Expression };

struct OrderedEvent {
    std::uint32_t tick;
    Order order;
    // Of a start: the note's expression in its first frame; of an expression
    // change: its value. (Ahead of the event, where it packs in 24 bytes.)
    std::uint8_t expression;
    MidiEventBody event;
};

constexpr int ExpressionController = 11;

// RPN 0 (the pitch-bend range) to `semitones`, then the null RPN so that
// no later data entry changes it by accident.
void AppendBendRange(std::vector<TimedMidiEvent>& events, std::uint8_t semitones) {
    const int controls[][2] = {{101, 0}, {100, 0}, {6, semitones}, {38, 0}, {101, 127}, {100, 127}};
    for (const auto& control : controls) events.push_back({0, ControlChangeEvent{control[0], control[1]}});
}

MidiTrack FirstTrack(const NoteModel& model) {
    MidiTrack track;
    if (!model.Title.empty()) track.Events.push_back({0, TextEvent{TitleText, Cut(model.Title)}});
    track.Events.push_back({0, TimeSignatureEvent{}});
    track.Events.push_back({0, KeySignatureEvent{}});
    if (model.Time.TempoMap.empty()) track.Events.push_back({0, TempoEvent{model.Time.MicrosecondsPerQuarter}});
    std::uint32_t tempo = 0;
    for (const TempoSegment& segment : model.Time.TempoMap)
        if (segment.MicrosecondsPerQuarter != tempo) {
            tempo = segment.MicrosecondsPerQuarter;
            track.Events.push_back({segment.Tick, TempoEvent{tempo}});
        }
    for (const auto& marker : model.Markers)
        track.Events.push_back({model.Time.TickOf(marker.Frame), TextEvent{MarkerText, Cut(marker.Text)}});
    return track;
}

MidiTrack VoiceTrack(const NoteModel& model, const Voice& voice) {
    MidiTrack track;
    track.Channel = voice.Channel;
    if (!voice.Name.empty()) track.Events.push_back({0, TextEvent{TrackNameText, Cut(voice.Name)}});
    track.Events.push_back({0, PortEvent{0}});
    if (voice.Program < NoProgram) track.Events.push_back({0, ProgramChangeEvent{voice.Program}});
    track.Events.push_back({0, ControlChangeEvent{7, FullChannelVolume}});
    if (model.BendRange > 0) AppendBendRange(track.Events, model.BendRange);
    AppendNoteEvents(track.Events, voice.Notes, model.Time, model.BendRange);
    return track;
}

}  // namespace

namespace {

// Each event of the notes, note after note, as (tick, order, event).
template <typename Take>
void ForEachNoteEvent(std::span<const Note> notes, const Timing& time, Take take) {
    for (const Note& note : notes) {
        take(OrderedEvent{time.TickOf(note.Start), Order::Starts, ExpressionAt(note, note.Start),
                          NoteOnEvent{note.Key, note.Velocity}});
        for (const auto& bend : note.Bends)
            take(OrderedEvent{time.TickOf(bend.Frame), Order::Bends, FullExpression, PitchWheelEvent{bend.Wheel}});
        for (const auto& point : note.Expression)
            if (point.Frame > note.Start)
                take(OrderedEvent{time.TickOf(point.Frame), Order::Expression, point.Value,
                                  ControlChangeEvent{ExpressionController, point.Value}});
        take(OrderedEvent{time.TickOf(note.Start + note.Length), Order::Ends, FullExpression,
                          NoteOnEvent{note.Key, 0}});
    }
}

bool InOrder(const OrderedEvent& a, const OrderedEvent& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
}

}  // namespace

void AppendNoteEvents(std::vector<TimedMidiEvent>& events, std::span<const Note> notes, const Timing& time,
                      std::uint8_t bendRange) {
    std::int32_t wheel = 0;
    // The channel's expression as last sent; General MIDI starts it at 127.
    std::uint8_t expression = FullExpression;
    const auto emit = [&](OrderedEvent&& e) {
        if (e.order == Order::Starts) {
            if (bendRange > 0 && wheel != 0) {
                events.push_back({e.tick, PitchWheelEvent{0}});
                wheel = 0;
            }
            // A note begins at its own loudness, whatever the one before faded to.
            if (e.expression != expression) {
                events.push_back({e.tick, ControlChangeEvent{ExpressionController, e.expression}});
                expression = e.expression;
            }
        }
        if (e.order == Order::Expression) {
            // Chords share their voice's expression: only a change is sent.
            if (e.expression == expression) return;
            expression = e.expression;
        }
        if (const auto* bend = std::get_if<PitchWheelEvent>(&e.event)) wheel = bend->Offset;
        events.push_back({e.tick, std::move(e.event)});
    };

    // Notes one after another (what the converters make) give their events
    // in order: they go straight into the track. Overlapping ones (chords)
    // are merged by time first, which takes a list of them all.
    std::size_t count = 0;
    bool inOrder = true;
    OrderedEvent last{0, Order::Ends, FullExpression, NoteOnEvent{0, 0}};
    ForEachNoteEvent(notes, time, [&](OrderedEvent&& e) {
        if (count++ > 0 && InOrder(e, last)) inOrder = false;
        last.tick = e.tick;
        last.order = e.order;
    });
    // Room for every event at once (a few more where wheels and loudness
    // are reset), rather than growing by doubling.
    events.reserve(events.size() + count);
    if (inOrder) {
        ForEachNoteEvent(notes, time, emit);
        return;
    }
    std::vector<OrderedEvent> ordered;
    ordered.reserve(count);
    ForEachNoteEvent(notes, time, [&](OrderedEvent&& e) { ordered.push_back(std::move(e)); });
    std::stable_sort(ordered.begin(), ordered.end(), InOrder);
    for (auto& e : ordered) emit(std::move(e));
}

namespace {

// The file's tracks in order, made one at a time.
template <typename Take>
void ForEachTrack(const NoteModel& model, Take take) {
    const auto finished = [&](MidiTrack track) {
        if (model.TracksLastTheSong) track.EndTick = model.Time.TickOf(model.FrameCount);
        take(std::move(track));
    };
    finished(FirstTrack(model));
    for (const auto& voice : model.Voices)
        if (voice.Included) finished(VoiceTrack(model, voice));
}

}  // namespace

MidiFile MidiFileOf(const NoteModel& model) {
    MidiFile file;
    file.TicksPerQuarter = model.Time.TicksPerQuarter;
    ForEachTrack(model, [&](MidiTrack track) { file.Tracks.push_back(std::move(track)); });
    return file;
}

void WriteNoteModel(const NoteModel& model, MidiWriter& writer, ByteSink& sink) {
    // Each track's events are let go once written: a long song's whole
    // file of events would take several times its bytes.
    const auto included = std::count_if(model.Voices.begin(), model.Voices.end(),
                                        [](const Voice& voice) { return voice.Included; });
    writer.WriteHeader(1 + static_cast<std::size_t>(included), model.Time.TicksPerQuarter, sink);
    ForEachTrack(model, [&](const MidiTrack& track) { writer.WriteTrack(track, sink); });
    sink.Close();
}

}  // namespace velmora
