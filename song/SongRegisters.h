// The loaded song: sixteen register streams of the sound chip, frame by frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

inline constexpr int MaxFrames = 90001;
inline constexpr int RegisterCount = 16;
// All digital-drum samples of a song together, in bytes: the bound a packed
// song's whole entry has too.
inline constexpr std::uint32_t MaxDrumBytes = 16 * 1024 * 1024;

// How a YM5!/YM6! song's drum bytes are read (its attribute bits 1 and 2):
// one byte a sample point in each.
enum class DrumSampleFormat : std::uint8_t {
    Unsigned8,  // 0 to 255, 128 the middle
    Signed8,    // -128 to 127
    FourBit,    // a chip volume 0 to 15, as the Atari ST plays them
};

// A plain record. The program owns exactly one for its whole run and never
// clears its registers between loads: entries at or past FrameCount hold
// whatever an earlier, longer song left there. Only the drum samples grow
// with the song, up to MaxDrumBytes.
struct SongRegisters {
    std::int32_t FrameCount = 0;
    // 0 none yet, 1 "YM3!", 2 "YM3b", 3 "YM5!", 4 "YM6!", 5 "YM2!".
    std::uint8_t FormatKind = 0;
    // Registers[r][i]: register r during frame i, as stored in the file.
    // The streams lie back to back, so stream r starts r * MaxFrames bytes
    // after stream 0.
    std::array<std::array<std::uint8_t, MaxFrames>, RegisterCount> Registers{};
    // Windows ANSI bytes, as stored in a YM5!/YM6! file; empty for YM2!, YM3! and YM3b.
    std::string Title;
    // The chip's clock and the player's frame rate as the song declares them;
    // kinds that declare neither were made on the Atari ST (2 MHz, 50 Hz).
    std::uint32_t ClockHz = 2000000;
    std::uint16_t FrameRate = 50;
    // The frame a player jumps back to after the last one (YM3b, YM5!,
    // YM6!); -1 when the kind stores none or names a frame past the song.
    std::int32_t LoopFrame = -1;
    // The digital drums of a YM5!/YM6! song, the bytes as stored (none for
    // other kinds). The registers start them: a drum's number is the volume
    // register of the voice that plays it.
    std::vector<std::vector<std::uint8_t>> DrumSamples;
    DrumSampleFormat DrumFormat = DrumSampleFormat::Unsigned8;
};

}  // namespace velmora
