#include "midi/MemorySink.h"

#include <algorithm>
#include <stdexcept>

namespace velmora {

void MemorySink::Write(std::span<const std::uint8_t> bytes) {
    if (position_ == bytes_.size()) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        position_ = bytes_.size();
        return;
    }
    const auto at = static_cast<std::size_t>(position_);
    const std::size_t overlap = std::min(bytes.size(), bytes_.size() - at);
    std::copy_n(bytes.begin(), overlap, bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    bytes_.insert(bytes_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(overlap), bytes.end());
    position_ = at + bytes.size();
}

void MemorySink::Seek(std::uint64_t position) {
    if (position > bytes_.size()) throw std::out_of_range("MemorySink: seek past the end");
    position_ = position;
}

}  // namespace velmora
