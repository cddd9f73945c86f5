// The stored method (-lh0-): the entry's bytes as they are, checked on the way.
#include "lha/LhaCoder.h"

namespace velmora {

void TLhaCoder::CopyWithCRC() {
    for (;;) {
        const std::uint8_t b = GetChar();
        if (inputEnded_) return;
        PutChar(b);
    }
}

}  // namespace velmora
