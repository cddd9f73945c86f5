// Test support: song stores and YM files built from bytes in the test itself.
#pragma once

#include "song/SongRegisters.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace velmora::test {

// The store is too big for a test's stack.
std::unique_ptr<SongRegisters> EmptyStore(std::int32_t frameCount = 0);

// Sets what one tone channel plays in frames [from, to).
void SetTone(SongRegisters& store, int channel, std::int32_t from, std::int32_t to,
             std::uint16_t period, std::uint8_t volume, bool toneOn = true);

// A YM5!/YM6! file as bytes.
struct Ym56File {
    std::string kind = "YM6!";
    std::uint32_t frameCount = 0;  // as written into the header
    std::uint32_t attributes = 1;
    std::uint16_t frameRate = 50;
    std::uint32_t clockHz = 2000000;
    std::uint32_t loopFrame = 0;
    // Digital drums: `samples` as they are, or else samples of these lengths
    // filled with 0x55.
    std::vector<std::uint32_t> sampleLengths;
    std::vector<std::vector<std::uint8_t>> samples;
    std::string title, author, comment;
    // When patternRegisters: frameCount * 16 pattern bytes where register r
    // of frame i holds PatternByte(r, i), stored stream by stream when
    // attribute bit 0 is set, else frame by frame; otherwise `registers` as
    // they are.
    std::vector<std::uint8_t> registers;
    bool patternRegisters = true;

    std::vector<std::uint8_t> Bytes() const;
};

// A YM3!/YM3b file of `frames` frames (pattern as above), plus `extra` bytes.
std::vector<std::uint8_t> Ym3File(std::string_view kind, std::uint32_t frames,
                                  std::size_t extra = 0);

// The pattern byte of register r in frame i.
constexpr std::uint8_t PatternByte(int r, std::int32_t i) {
    return static_cast<std::uint8_t>((r * 16 + i) & 0xFF);
}

// A file in a fresh folder of the test's own, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path Write(const std::string& name, std::span<const std::uint8_t> bytes) const;

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& file);

}  // namespace velmora::test
