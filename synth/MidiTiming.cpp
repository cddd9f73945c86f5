#include "synth/MidiTiming.h"

#include <algorithm>

namespace velmora {
namespace {

constexpr std::uint32_t DefaultTempo = 500000;

class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool AtEnd() const { return at_ >= bytes_.size(); }
    std::size_t At() const { return at_; }

    std::uint8_t Byte() {
        if (AtEnd()) throw MidiTimingError("MIDI data ends inside an event");
        return bytes_[at_++];
    }
    std::uint32_t Big(int count) {
        std::uint32_t value = 0;
        while (count-- > 0) value = value << 8 | Byte();
        return value;
    }
    std::uint32_t Variable() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t b = Byte();
            value = value << 7 | (b & 0x7F);
            if ((b & 0x80) == 0) return value;
        }
        throw MidiTimingError("MIDI variable-length number longer than four bytes");
    }
    void Skip(std::size_t count) {
        if (count > bytes_.size() - at_) throw MidiTimingError("MIDI data ends inside an event");
        at_ += count;
    }
    Reader Sub(std::size_t count) {
        if (count > bytes_.size() - at_) throw MidiTimingError("MIDI track longer than the file");
        Reader sub(bytes_.subspan(at_, count));
        at_ += count;
        return sub;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Walks one track, keeping its tempo changes and (when asked) its channel
// messages; returns the tick of its last event.
std::uint64_t WalkTrack(Reader track, std::vector<MidiTiming::TempoChange>& tempos, std::vector<MidiEvent>* events) {
    std::uint64_t tick = 0;
    std::uint8_t status = 0;
    while (!track.AtEnd()) {
        tick += track.Variable();
        std::uint8_t first = track.Byte();
        if (first == 0xFF) {
            const std::uint8_t type = track.Byte();
            const std::uint32_t length = track.Variable();
            if (type == 0x51 && length == 3) {
                tempos.push_back({tick, track.Big(3)});
            } else {
                track.Skip(length);
            }
            if (type == 0x2F) break;
            continue;
        }
        if (first == 0xF0 || first == 0xF7) {
            track.Skip(track.Variable());
            continue;
        }
        if (first & 0x80) {
            status = first;
            first = track.Byte();
        } else if (status == 0) {
            throw MidiTimingError("MIDI data byte without a status");
        }
        const std::uint8_t kind = status & 0xF0;
        const std::uint8_t second = kind != 0xC0 && kind != 0xD0 ? track.Byte() : 0;
        if (events) events->push_back({tick, status, static_cast<std::uint8_t>(first & 0x7F), static_cast<std::uint8_t>(second & 0x7F)});
    }
    return tick;
}

}  // namespace

double MidiTiming::SecondsAt(std::uint64_t tick) const {
    double seconds = 0;
    std::uint64_t from = 0;
    std::uint32_t tempo = DefaultTempo;
    for (const auto& change : Tempos) {
        if (change.Tick >= tick) break;
        seconds += static_cast<double>(change.Tick - from) * tempo / 1e6 / TicksPerQuarter;
        from = change.Tick;
        tempo = change.MicrosecondsPerQuarter;
    }
    return seconds + static_cast<double>(tick - from) * tempo / 1e6 / TicksPerQuarter;
}

double MidiTiming::TickAt(double seconds) const {
    double at = 0;
    std::uint64_t from = 0;
    std::uint32_t tempo = DefaultTempo;
    for (const auto& change : Tempos) {
        const double next = at + static_cast<double>(change.Tick - from) * tempo / 1e6 / TicksPerQuarter;
        if (next > seconds) break;
        at = next;
        from = change.Tick;
        tempo = change.MicrosecondsPerQuarter;
    }
    return static_cast<double>(from) + (seconds - at) * 1e6 * TicksPerQuarter / tempo;
}

namespace {

MidiTiming Walk(std::span<const std::uint8_t> file, std::vector<MidiEvent>* events) {
    Reader reader(file);
    if (file.size() < 14 || reader.Big(4) != 0x4D546864) throw MidiTimingError("not a Standard MIDI File");
    const std::uint32_t headerLength = reader.Big(4);
    if (headerLength < 6) throw MidiTimingError("MIDI header too short");
    reader.Big(2);  // format
    const std::uint32_t tracks = reader.Big(2);
    const std::uint32_t division = reader.Big(2);
    if (division == 0 || (division & 0x8000) != 0) throw MidiTimingError("MIDI file not in ticks per quarter note");
    reader.Skip(headerLength - 6);

    MidiTiming timing;
    timing.TicksPerQuarter = static_cast<int>(division);
    for (std::uint32_t t = 0; t < tracks && !reader.AtEnd(); ++t) {
        const std::uint32_t id = reader.Big(4);
        const std::uint32_t length = reader.Big(4);
        Reader track = reader.Sub(length);
        if (id != 0x4D54726B) continue;  // chunks of unknown kinds are skipped
        timing.EndTick = std::max(timing.EndTick, WalkTrack(track, timing.Tempos, events));
    }
    std::stable_sort(timing.Tempos.begin(), timing.Tempos.end(),
                     [](const auto& a, const auto& b) { return a.Tick < b.Tick; });
    if (events)
        std::stable_sort(events->begin(), events->end(), [](const auto& a, const auto& b) { return a.Tick < b.Tick; });
    return timing;
}

}  // namespace

MidiTiming ReadMidiTiming(std::span<const std::uint8_t> file) {
    return Walk(file, nullptr);
}

MidiSequence ReadMidiSequence(std::span<const std::uint8_t> file) {
    MidiSequence sequence;
    sequence.Timing = Walk(file, &sequence.Events);
    return sequence;
}

}  // namespace velmora
