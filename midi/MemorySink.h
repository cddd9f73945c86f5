// A byte sink in memory, for tests and previews that need no disk.
#pragma once

#include "midi/ByteSink.h"

#include <vector>

namespace velmora {

class MemorySink final : public ByteSink {
public:
    void Write(std::span<const std::uint8_t> bytes) override;
    void Seek(std::uint64_t position) override;
    std::uint64_t Position() const override { return position_; }
    std::uint64_t Size() const override { return bytes_.size(); }
    void Close() override {}

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
};

}  // namespace velmora
