// The events of a Standard MIDI File as typed values, each at an absolute tick.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora {

// A value that cannot be written as MIDI: a data byte past 127, a wheel
// past its 14 bits, a text too long. Raised where the value is made, in
// every build, so that no file ever carries a corrupt byte.
class MidiValueError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A data byte of a channel event: 0 to 127.
class DataByte {
public:
    constexpr DataByte(int value) : value_(static_cast<std::uint8_t>(value)) {  // NOLINT: checked
        if (value < 0 || value > 127) throw MidiValueError("MIDI data byte out of range: " + std::to_string(value));
    }
    constexpr std::uint8_t Value() const { return value_; }
    bool operator==(const DataByte&) const = default;

private:
    std::uint8_t value_;
};

// A note-on; velocity 0 ends the note (as running status likes best).
struct NoteOnEvent {
    DataByte Key;
    DataByte Velocity;
};
struct ControlChangeEvent {
    DataByte Controller;
    DataByte Value;
};
struct ProgramChangeEvent {
    DataByte Program;
};
// The wheel as an offset from its centre: -8192 to 8191.
struct PitchWheelEvent {
    std::int16_t Offset;
};
// A text meta event (1 title or text, 3 track name, 6 marker, ...). The
// text lives behind one pointer, so that the many channel events beside it
// stay small: a long song's tracks hold a few hundred thousand events.
class TextEvent {
public:
    TextEvent(std::uint8_t type, std::string_view text)
        : body_(std::make_unique<const Body>(Body{type, std::string(text)})) {}
    TextEvent(const TextEvent& other) : body_(std::make_unique<const Body>(*other.body_)) {}
    TextEvent& operator=(const TextEvent& other) {
        body_ = std::make_unique<const Body>(*other.body_);
        return *this;
    }
    std::uint8_t Type() const { return body_->type; }
    const std::string& Text() const { return body_->text; }

private:
    struct Body {
        std::uint8_t type;
        std::string text;
    };
    // Never empty: there is no move that could leave it so.
    std::unique_ptr<const Body> body_;
};
struct TempoEvent {
    std::uint32_t MicrosecondsPerQuarter;  // up to 2^24 - 1
};
struct TimeSignatureEvent {
    std::uint8_t Numerator = 4;
    std::uint8_t DenominatorPower = 2;  // 2: quarter notes
};
struct KeySignatureEvent {
    std::int8_t Sharps = 0;
    bool Minor = false;
};
// The MIDI port the track plays on.
struct PortEvent {
    std::uint8_t Port = 0;
};

using MidiEventBody = std::variant<NoteOnEvent, ControlChangeEvent, ProgramChangeEvent, PitchWheelEvent,
                                   TextEvent, TempoEvent, TimeSignatureEvent, KeySignatureEvent, PortEvent>;

struct TimedMidiEvent {
    std::uint32_t Tick;
    MidiEventBody Event;
};

// One track: its channel events all on Channel. The events may come in any
// order of ticks; events on one tick keep the order they have here. The
// track ends at its last event or at EndTick, whichever is later.
struct MidiTrack {
    std::uint8_t Channel = 0;
    std::vector<TimedMidiEvent> Events;
    std::uint32_t EndTick = 0;
};

// A format-1 file: the first track holds the tempo map by convention.
struct MidiFile {
    std::uint16_t TicksPerQuarter = 192;
    std::vector<MidiTrack> Tracks;
};

}  // namespace velmora
