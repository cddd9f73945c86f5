/*
 * Builds input for song tests: register stores in memory, YM file images as byte vectors, and a
 * scratch folder to put bytes on disk. The file builders append to one vector, so the order of the
 * calls is the file layout, and numbers go out high byte first. Pattern data depends on register
 * and frame, so a test can work out which byte belongs at a given place. EmptyStore gives a silent
 * store, over which SetTone then lays notes.
 */
#include "support/SongBuilder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

namespace velmora::test {
namespace {

void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutBig16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Stream order: the frames of one register are written before the next register starts. Two
// registers and three frames give 00 01 02 10 11 12.
void PutPattern(std::vector<std::uint8_t>& out, int registers, std::uint32_t frames) {
    for (int r = 0; r < registers; ++r)
        for (std::uint32_t i = 0; i < frames; ++i) out.push_back(PatternByte(r, static_cast<std::int32_t>(i)));
}

}  // namespace

std::unique_ptr<SongRegisters> EmptyStore(std::int32_t frameCount) {
    auto store = std::make_unique<SongRegisters>();
    store->FrameCount = frameCount;
    // Everything off and the envelope never written, as a silent song reads.
    for (std::int32_t i = 0; i < MaxFrames; ++i) {
        // A set mixer bit means off, so 0x3F mutes three tone and three noise channels. The loop
        // runs to MaxFrames, not frameCount, so frames past the song's end are silent too.
        store->Registers[7][i] = 0x3F;
        store->Registers[13][i] = 0xFF;
    }
    return store;
}

// Channel must be 0 to 2, as 3 would land on registers 6, 7 and 11. Channel 1 with period 0x123
// puts 0x23 in register 2, 0x01 in register 3 and the volume in register 9.
void SetTone(SongRegisters& store, int channel, std::int32_t from, std::int32_t to,
             std::uint16_t period, std::uint8_t volume, bool toneOn) {
    for (std::int32_t i = from; i < to; ++i) {
        store.Registers[2 * channel][i] = static_cast<std::uint8_t>(period & 0xFF);
        store.Registers[2 * channel + 1][i] = static_cast<std::uint8_t>(period >> 8);
        store.Registers[8 + channel][i] = volume;
        auto& mixer = store.Registers[7][i];
        const auto bit = static_cast<std::uint8_t>(1 << channel);
        // Changes this channel's tone bit alone, so other channels and the noise bits keep their
        // state. For channel 1, 0x3F becomes 0x3D when switched on.
        mixer = static_cast<std::uint8_t>(toneOn ? mixer & ~bit : mixer | bit);
    }
}

std::vector<std::uint8_t> Ym56File::Bytes() const {
    std::vector<std::uint8_t> out(kind.begin(), kind.end());
    const std::string check = "LeOnArD!";
    out.insert(out.end(), check.begin(), check.end());
    PutBig32(out, frameCount);
    PutBig32(out, attributes);
    // Samples win over sampleLengths when both are filled, and the count must follow the same
    // choice as the data written below.
    PutBig16(out, static_cast<std::uint16_t>(samples.empty() ? sampleLengths.size() : samples.size()));
    PutBig32(out, clockHz);
    PutBig16(out, frameRate);
    PutBig32(out, loopFrame);
    PutBig16(out, 0);
    if (samples.empty()) {
        for (const std::uint32_t length : sampleLengths) {
            PutBig32(out, length);
            out.insert(out.end(), length, 0x55);
        }
    }
    for (const auto& sample : samples) {
        PutBig32(out, static_cast<std::uint32_t>(sample.size()));
        out.insert(out.end(), sample.begin(), sample.end());
    }
    for (const std::string* text : {&title, &author, &comment}) {
        out.insert(out.end(), text->begin(), text->end());
        // The zero ends the text, so an empty title still takes one byte.
        out.push_back(0);
    }
    if (patternRegisters && (attributes & 1) == 0) {
        for (std::uint32_t i = 0; i < frameCount; ++i)
            for (int r = 0; r < 16; ++r) out.push_back(PatternByte(r, static_cast<std::int32_t>(i)));
    } else if (patternRegisters) {
        PutPattern(out, 16, frameCount);
    } else {
        out.insert(out.end(), registers.begin(), registers.end());
    }
    return out;
}

// No frame count is stored; it shows in the length alone. Fifty frames give 4 + 14 * 50 = 704
// bytes for a four-letter kind, and extra bytes break that multiple of 14.
std::vector<std::uint8_t> Ym3File(std::string_view kind, std::uint32_t frames, std::size_t extra) {
    std::vector<std::uint8_t> out(kind.begin(), kind.end());
    PutPattern(out, 14, frames);
    out.insert(out.end(), extra, 0xEE);
    return out;
}

TempDir::TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("velmora-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // Taking an error code keeps these calls from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::Write(const std::string& name,
                                     std::span<const std::uint8_t> bytes) const {
    const auto file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << file;
    return file;
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Stream buffer iterators skip no whitespace, so bytes arrive unchanged. A file that can't be
    // opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace velmora::test
