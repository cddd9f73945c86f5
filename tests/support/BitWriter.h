// Writes bit fields most significant bit first, to state packed streams in tests.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace velmora::test {

using Bytes = std::vector<std::uint8_t>;

class BitWriter {
public:
    BitWriter& Put(std::uint32_t value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) PutBit((value >> i) & 1);
        return *this;
    }
    // A string of '0' and '1'; other characters are ignored.
    BitWriter& Put(std::string_view code) {
        for (char c : code)
            if (c == '0' || c == '1') PutBit(c == '1');
        return *this;
    }
    std::vector<std::uint8_t> Bytes() const { return bytes_; }

private:
    void PutBit(bool bit) {
        if (used_ % 8 == 0) bytes_.push_back(0);
        if (bit) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (used_ % 8));
        ++used_;
    }
    std::vector<std::uint8_t> bytes_;
    unsigned used_ = 0;
};

}  // namespace velmora::test
