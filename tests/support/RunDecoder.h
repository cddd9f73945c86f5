// Runs one decoder of the coder over packed bytes held in memory.
#pragma once

#include "lha/LhaArchive.h"
#include "platform/Stream.h"

#include <cstdint>
#include <vector>

namespace velmora::test {

// What one run leaves behind: the bytes written, the checksum filled in by RunCoder and the input
// position afterwards.
struct DecoderResult {
    std::vector<std::uint8_t> output;
    std::uint16_t checksum = 0;
    std::int64_t inputRead = 0;
};

inline DecoderResult RunDecoder(std::uint8_t method, const std::vector<std::uint8_t>& packed,
                                std::int32_t originalSize) {
    TLhaArchive archive;
    MemoryStream in(packed);
    MemoryStream out;
    DecoderResult result;
    archive.RunCoder(out, in, static_cast<std::int32_t>(packed.size()), originalSize, method,
                     result.checksum);
    result.output = out.Bytes();
    // Taken from the stream after the run, so a test can compare how far the decoder read with the
    // packed size.
    result.inputRead = in.Position();
    return result;
}

}  // namespace velmora::test
