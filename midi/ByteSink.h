// Where the MIDI writer puts its bytes: a seekable sequence, a file or memory.
#pragma once

#include <cstdint>
#include <span>

namespace velmora {

class ByteSink {
public:
    virtual ~ByteSink() = default;

    // Stores the bytes at the current position, overwriting or extending.
    virtual void Write(std::span<const std::uint8_t> bytes) = 0;
    // Moves to a position at or before the current size.
    virtual void Seek(std::uint64_t position) = 0;
    virtual std::uint64_t Position() const = 0;
    virtual std::uint64_t Size() const = 0;
    // Makes everything written final; later calls are not allowed.
    virtual void Close() = 0;
};

}  // namespace velmora
