#include "midi/MemorySink.h"

#include <algorithm>
#include <stdexcept>

namespace velmora {

void MemorySink::Write(std::span<const std::uint8_t> bytes) {
    const std::size_t end = static_cast<std::size_t>(position_) + bytes.size();
    if (end > bytes_.size()) bytes_.resize(end);
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ = end;
}

void MemorySink::Seek(std::uint64_t position) {
    if (position > bytes_.size()) throw std::out_of_range("MemorySink: seek past the end");
    position_ = position;
}

}  // namespace velmora
