// The -rle- method: runs of a byte written as the byte, a marker 0x94 and a count.
#include "lha/LhaCoder.h"

namespace velmora {

namespace {
constexpr std::uint8_t RleMarker = 0x94;
}

void TLhaCoder::ExpandRLE() {
    std::uint8_t last = 0;  // the byte that a repeat copies
    for (;;) {
        const std::uint8_t c = GetChar();
        if (inputEnded_) return;
        if (c != RleMarker) {
            PutChar(c);
        } else {
            // A lone marker at the very end reads a count of 0: one marker byte.
            const std::uint8_t n = GetChar();
            if (n == 0) {
                PutChar(RleMarker);
            } else {
                for (int repeat = n - 1; repeat > 0; --repeat) PutChar(last);
            }
        }
        // After a repeat the marker itself becomes the byte to copy; archives rely on that.
        last = c;
    }
}

}  // namespace velmora
