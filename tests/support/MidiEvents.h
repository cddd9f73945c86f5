// Test support: reads back what the MIDI writer produced, event by event.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace velmora {
struct Note;
}

namespace velmora::test {

// "4D 54 68 64 ..." for comparing bytes with golden hex in a readable way.
std::string Hex(std::span<const std::uint8_t> bytes);

struct ChannelEvent {
    std::uint32_t tick;  // absolute, from the track's start
    std::uint8_t status;
    std::uint8_t data1;
    std::uint8_t data2;  // 0xFF for events with one data byte
    bool operator==(const ChannelEvent&) const = default;
};

// The tracks of a format-1 file (chunk bodies, without "MTrk" and length);
// fails the running test on a malformed file.
std::vector<std::vector<std::uint8_t>> Tracks(std::span<const std::uint8_t> file);

// The channel events of one track body, with running status resolved.
std::vector<ChannelEvent> ChannelEvents(std::span<const std::uint8_t> track);

// Only the note-on events (velocity 0 included) of one track body.
std::vector<ChannelEvent> NoteEvents(std::span<const std::uint8_t> track);

// Writes `notes` as the only voice, on `channel`, of a file in memory and
// returns that track's note events.
std::vector<ChannelEvent> VoiceTrackNotes(std::uint8_t channel, std::span<const Note> notes,
                                          std::int32_t ticksPerFrame = 6, std::uint8_t bendRange = 0);

struct MetaEvent {
    std::uint32_t tick;
    std::uint8_t type;  // 0x03 track name, 0x06 marker, 0x2F end of track, ...
    std::string data;
};

// The meta events of one track body, the end of track last.
std::vector<MetaEvent> MetaEvents(std::span<const std::uint8_t> track);

std::ostream& operator<<(std::ostream& out, const ChannelEvent& e);

}  // namespace velmora::test
