#include "midi/MidiWriter.h"

#include "midi/ByteSink.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace velmora {
namespace {

constexpr std::uint8_t NoteOnStatus = 0x90, ControlChangeStatus = 0xB0, ProgramChangeStatus = 0xC0,
                       PitchWheelStatus = 0xE0;
constexpr std::int32_t WheelCentre = 8192;

void AppendVariableLength(std::vector<std::uint8_t>& out, std::uint32_t value) {
    if (value > 0x0FFFFFFF) throw MidiValueError("MIDI delta time or length past 28 bits");
    int groups = 1;
    while (groups < 4 && (value >> (7 * groups)) != 0) ++groups;
    for (int g = groups - 1; g >= 0; --g)
        out.push_back(static_cast<std::uint8_t>((value >> (7 * g) & 0x7F) | (g > 0 ? 0x80 : 0)));
}

class TrackSerialiser {
public:
    TrackSerialiser(std::vector<std::uint8_t>& out, std::uint8_t channel) : out_(out), channel_(channel & 0x0F) {}

    void Delta(std::uint32_t delta) { AppendVariableLength(out_, delta); }

    void operator()(const NoteOnEvent& e) { Channel(NoteOnStatus, {e.Key.Value(), e.Velocity.Value()}, 2); }
    void operator()(const ControlChangeEvent& e) {
        Channel(ControlChangeStatus, {e.Controller.Value(), e.Value.Value()}, 2);
    }
    void operator()(const ProgramChangeEvent& e) { Channel(ProgramChangeStatus, {e.Program.Value(), 0}, 1); }
    void operator()(const PitchWheelEvent& e) {
        const std::int32_t value = e.Offset + WheelCentre;
        if (value < 0 || value > 0x3FFF) throw MidiValueError("pitch wheel out of range");
        Channel(PitchWheelStatus, {static_cast<std::uint8_t>(value & 0x7F), static_cast<std::uint8_t>(value >> 7)}, 2);
    }
    void operator()(const TextEvent& e) {
        if (e.Type() == 0 || e.Type() > 0x0F) throw MidiValueError("not a text meta event");
        Meta(e.Type(), {reinterpret_cast<const std::uint8_t*>(e.Text().data()), e.Text().size()});
    }
    void operator()(const TempoEvent& e) {
        if (e.MicrosecondsPerQuarter == 0 || e.MicrosecondsPerQuarter > 0xFFFFFF)
            throw MidiValueError("tempo out of range");
        const std::uint32_t us = e.MicrosecondsPerQuarter;
        const std::array<std::uint8_t, 3> data = {static_cast<std::uint8_t>(us >> 16),
                                                  static_cast<std::uint8_t>(us >> 8), static_cast<std::uint8_t>(us)};
        Meta(0x51, data);
    }
    void operator()(const TimeSignatureEvent& e) {
        // 24 clocks a metronome click, 8 thirty-seconds a quarter.
        const std::array<std::uint8_t, 4> data = {e.Numerator, e.DenominatorPower, 0x18, 0x08};
        Meta(0x58, data);
    }
    void operator()(const KeySignatureEvent& e) {
        const std::array<std::uint8_t, 2> data = {static_cast<std::uint8_t>(e.Sharps), e.Minor ? std::uint8_t{1} : std::uint8_t{0}};
        Meta(0x59, data);
    }
    void operator()(const PortEvent& e) {
        const std::array<std::uint8_t, 1> data = {e.Port};
        Meta(0x21, data);
    }
    void End(std::uint32_t delta) {
        Delta(delta);
        Meta(0x2F, {});
    }

private:
    void Channel(std::uint8_t kind, std::array<std::uint8_t, 2> data, int count) {
        const auto status = static_cast<std::uint8_t>(kind | channel_);
        if (status != runningStatus_) out_.push_back(status);
        out_.insert(out_.end(), data.begin(), data.begin() + count);
        runningStatus_ = status;
    }
    void Meta(std::uint8_t type, std::span<const std::uint8_t> data) {
        out_.push_back(0xFF);
        out_.push_back(type);
        AppendVariableLength(out_, static_cast<std::uint32_t>(data.size()));
        out_.insert(out_.end(), data.begin(), data.end());
        // A reader may drop running status at any meta event.
        runningStatus_ = 0;
    }

    std::vector<std::uint8_t>& out_;
    std::uint8_t channel_;
    // Never reaches across a track boundary: a reader starts each track without one.
    std::uint8_t runningStatus_ = 0;
};

}  // namespace

void MidiWriter::SerialiseTrack(const MidiTrack& track) {
    const auto byTick = [](const TimedMidiEvent& a, const TimedMidiEvent& b) { return a.Tick < b.Tick; };
    order_.clear();
    // Most tracks come in order already; only the others pay for an order.
    if (!std::is_sorted(track.Events.begin(), track.Events.end(), byTick)) {
        for (const auto& event : track.Events) order_.push_back(&event);
        std::stable_sort(order_.begin(), order_.end(),
                         [&](const TimedMidiEvent* a, const TimedMidiEvent* b) { return byTick(*a, *b); });
    }
    TrackSerialiser out(trackBytes_, track.Channel);
    std::uint32_t now = 0;
    const auto write = [&](const TimedMidiEvent& event) {
        out.Delta(event.Tick - now);
        now = event.Tick;
        std::visit(out, event.Event);
    };
    if (order_.empty())
        for (const TimedMidiEvent& event : track.Events) write(event);
    else
        for (const TimedMidiEvent* event : order_) write(*event);
    // The end of track carries the ticks after the last event.
    out.End(track.EndTick > now ? track.EndTick - now : 0);
}

void MidiWriter::WriteHeader(std::size_t trackCount, std::uint16_t ticksPerQuarter, ByteSink& sink) {
    if (trackCount > 0xFFFF) throw MidiValueError("too many MIDI tracks");
    std::array<std::uint8_t, 14> header = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    WriteBigEndian16(&header[10], static_cast<std::uint16_t>(trackCount));
    WriteBigEndian16(&header[12], ticksPerQuarter);
    sink.Write(header);
}

void MidiWriter::WriteTrack(const MidiTrack& track, ByteSink& sink) {
    trackBytes_.assign({'M', 'T', 'r', 'k', 0, 0, 0, 0});
    SerialiseTrack(track);
    WriteBigEndian32(&trackBytes_[4], static_cast<std::uint32_t>(trackBytes_.size() - 8));
    sink.Write(trackBytes_);
}

void MidiWriter::WriteFile(const MidiFile& file, ByteSink& sink) {
    WriteHeader(file.Tracks.size(), file.TicksPerQuarter, sink);
    for (const MidiTrack& track : file.Tracks) WriteTrack(track, sink);
    sink.Close();
}

}  // namespace velmora
