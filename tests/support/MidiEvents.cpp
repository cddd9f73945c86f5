/*
 * Splits a MIDI file held in memory into track bodies and decodes those into events with absolute
 * ticks. Tracks checks the chunk structure and hands out the bodies; ChannelEvents and MetaEvents
 * each walk one body with a byte offset, adding up the delta times. The two walks index without
 * bounds checks, so they rely on a body whose events are complete. VoiceTrackNotes closes the loop
 * by writing a one-voice model and reading its notes back through the same functions.
 */
#include "support/MidiEvents.h"

#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "midi/NoteModelWriter.h"
#include "model/NoteModel.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace velmora::test {
namespace {

// Each byte adds seven bits, and a set top bit announces another byte: 81 48 gives 1 * 128 + 72 =
// 200. `at` ends up just past the last byte read.
std::uint32_t ReadVariableLength(std::span<const std::uint8_t> bytes, std::size_t& at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t b = bytes[at++];
        value = value << 7 | (b & 0x7F);
        if ((b & 0x80) == 0) return value;
    }
    ADD_FAILURE() << "variable-length quantity longer than 4 bytes";
    return value;
}

std::uint32_t Big32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

}  // namespace

std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string out;
    char digits[4];
    for (const std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        if (!out.empty()) out += ' ';
        out += digits;
    }
    return out;
}

// A structural error ends the walk and returns the tracks collected so far, so callers should
// check the count before indexing.
std::vector<std::vector<std::uint8_t>> Tracks(std::span<const std::uint8_t> file) {
    std::vector<std::vector<std::uint8_t>> tracks;
    // 14 bytes are the chunk's name and length plus six bytes of header data; that length is taken
    // for granted, not read.
    if (file.size() < 14 || Big32(file, 0) != 0x4D546864) {
        ADD_FAILURE() << "no MThd header";
        return tracks;
    }
    const std::size_t declared = std::size_t{file[10]} << 8 | file[11];
    std::size_t at = 14;
    while (at < file.size()) {
        if (at + 8 > file.size() || Big32(file, at) != 0x4D54726B) {
            ADD_FAILURE() << "no MTrk chunk at offset " << at;
            return tracks;
        }
        const std::size_t length = Big32(file, at + 4);
        // Has to precede the copy below, which would otherwise read beyond the buffer. A track
        // ending exactly at the file's end passes.
        if (at + 8 + length > file.size()) {
            ADD_FAILURE() << "track at " << at << " runs past the end";
            return tracks;
        }
        tracks.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                            file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        at += 8 + length;
    }
    EXPECT_EQ(tracks.size(), declared) << "track count in the header";
    return tracks;
}

std::vector<ChannelEvent> ChannelEvents(std::span<const std::uint8_t> track) {
    std::vector<ChannelEvent> events;
    std::uint32_t tick = 0;
    std::uint8_t running = 0;
    std::size_t at = 0;
    while (at < track.size()) {
        tick += ReadVariableLength(track, at);
        std::uint8_t status = track[at];
        // Steps over the 0xFF and the type byte, then over the length and the data. The delta time
        // is already in `tick`, so later events keep their place.
        if (status == 0xFF) {
            at += 2;
            const std::uint32_t length = ReadVariableLength(track, at);
            at += length;
            continue;
        }
        // Without the top bit this byte is already the first data byte, so `at` stays put. In 00
        // 90 3C 64 10 3C 00 the second event takes status 0x90 at tick 16, with data 3C 00.
        if (status & 0x80) {
            ++at;
        } else {
            EXPECT_NE(running, 0) << "running status without a status byte at " << at;
            status = running;
        }
        running = status;
        // Program change and channel pressure carry one data byte. `data2` then keeps 0xFF, which
        // no seven-bit data byte can equal.
        const bool oneByte = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0;
        ChannelEvent e{tick, status, track[at], 0xFF};
        at += 1;
        if (!oneByte) e.data2 = track[at++];
        events.push_back(e);
    }
    return events;
}

// Note-off events (0x8n) are dropped, so a note's end shows here only when written as a note-on
// with velocity 0.
std::vector<ChannelEvent> NoteEvents(std::span<const std::uint8_t> track) {
    std::vector<ChannelEvent> notes;
    for (const auto& e : ChannelEvents(track))
        if ((e.status & 0xF0) == 0x90) notes.push_back(e);
    return notes;
}

std::vector<ChannelEvent> VoiceTrackNotes(std::uint8_t channel, std::span<const Note> notes,
                                          std::int32_t ticksPerFrame, std::uint8_t bendRange) {
    NoteModel model;
    model.Time.TicksPerFrame = ticksPerFrame;
    model.BendRange = bendRange;
    // Every voice is excluded first, so that voice 0 alone gets into the file.
    for (auto& voice : model.Voices) voice.Included = false;
    model.Voices[0].Kind = VoiceKind::ToneA;
    model.Voices[0].Channel = channel;
    model.Voices[0].Program = 80;
    model.Voices[0].Notes.assign(notes.begin(), notes.end());
    model.Voices[0].Included = true;
    MemorySink sink;
    MidiWriter writer;
    WriteNoteModel(model, writer, sink);
    const auto tracks = Tracks(sink.Bytes());
    // The voice is expected in the second of exactly two tracks; with any other count the result
    // is empty.
    return tracks.size() == 2 ? NoteEvents(tracks[1]) : std::vector<ChannelEvent>{};
}

std::vector<MetaEvent> MetaEvents(std::span<const std::uint8_t> track) {
    std::vector<MetaEvent> metas;
    std::uint32_t tick = 0;
    std::uint8_t running = 0;
    std::size_t at = 0;
    while (at < track.size()) {
        tick += ReadVariableLength(track, at);
        std::uint8_t status = track[at];
        if (status == 0xFF) {
            const std::uint8_t type = track[at + 1];
            at += 2;
            const std::uint32_t length = ReadVariableLength(track, at);
            // Built from a range, not a C string, so zero bytes in binary data such as a tempo
            // survive.
            metas.push_back({tick, type, std::string(track.begin() + static_cast<std::ptrdiff_t>(at),
                                                     track.begin() + static_cast<std::ptrdiff_t>(at + length))});
            at += length;
            continue;
        }
        if (status & 0x80) {
            ++at;
            running = status;
        }
        // Channel events are only measured, to find the next delta time. `running` holds this
        // event's status whether or not the byte was present.
        const bool oneByte = (running & 0xF0) == 0xC0 || (running & 0xF0) == 0xD0;
        at += oneByte ? 1 : 2;
    }
    return metas;
}

// The data bytes are cast to int because a stream would print them as characters.
std::ostream& operator<<(std::ostream& out, const ChannelEvent& e) {
    return out << "{tick " << e.tick << ", " << Hex(std::span(&e.status, 1)) << " " << int{e.data1}
               << " " << int{e.data2} << "}";
}

}  // namespace velmora::test
