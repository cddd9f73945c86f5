// The bit reader that the -lh1- and -lh5- decoders share, most significant bit first.
#pragma once

#include "lha/LhaCoder.h"

#include <cstdint>

namespace velmora {

// Keeps at least 32 bits ahead of the decoder, taken through the coder's
// GetChar; once the input has ended it shifts in zero bits.
class LhaBitReader {
public:
    explicit LhaBitReader(TLhaCoder& coder) : coder_(coder) { Reload(); }

    // The next 16 bits, first bit on top.
    std::uint16_t Peek16() const { return static_cast<std::uint16_t>(bits_ >> 48); }
    // Discards n (at most 16) bits.
    void Skip(unsigned n) {
        bits_ <<= n;
        count_ -= static_cast<int>(n);
        if (count_ < 32) Reload();
    }
    // The next n (at most 16) bits as a number.
    unsigned Take(unsigned n) {
        const auto value = n == 0 ? 0u : static_cast<unsigned>(bits_ >> (64 - n));
        Skip(n);
        return value;
    }

private:
    void Reload() {
        while (count_ <= 56) {
            std::uint8_t b = 0;
            if (!ended_) {
                b = coder_.GetChar();
                ended_ = coder_.InputEnded();
            }
            bits_ |= static_cast<std::uint64_t>(b) << (56 - count_);
            count_ += 8;
        }
    }

    TLhaCoder& coder_;
    std::uint64_t bits_ = 0;
    int count_ = 0;
    bool ended_ = false;
};

}  // namespace velmora
