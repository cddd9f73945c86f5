// The -lh1- method: LZ77 over a 4 KiB window with an adaptive Huffman code (LZHUF).
#include "lha/LhaBitReader.h"
#include "lha/LhaCoder.h"

#include <array>
#include <memory>

namespace velmora {
namespace {

constexpr unsigned RingSize = 4096;
constexpr unsigned RingMask = RingSize - 1;
constexpr unsigned LookAhead = 60;
constexpr unsigned SymbolCount = 314;  // 256 literals and match lengths 3 to 60
constexpr unsigned NodeCount = 2 * SymbolCount - 1;
constexpr unsigned Root = NodeCount - 1;
constexpr std::uint16_t MaxWeight = 0x8000;

struct PositionCode {
    std::array<std::uint8_t, 256> high{};    // upper six bits of the distance
    std::array<std::uint8_t, 256> length{};  // bits of their prefix code
};

// A fixed canonical prefix code for the upper six bits, looked up by the next byte.
constexpr PositionCode MakePositionCode() {
    PositionCode code;
    unsigned next = 0;
    for (unsigned u = 0; u < 64; ++u) {
        const unsigned len = u < 1 ? 3 : u < 4 ? 4 : u < 12 ? 5 : u < 24 ? 6 : u < 48 ? 7 : 8;
        for (unsigned b = 0; b < (1u << (8 - len)); ++b) {
            code.high[next] = static_cast<std::uint8_t>(u);
            code.length[next] = static_cast<std::uint8_t>(len);
            ++next;
        }
    }
    return code;
}

constexpr PositionCode PosHigh = MakePositionCode();

class Lh1Decoder {
public:
    explicit Lh1Decoder(TLhaCoder& coder) : coder_(coder) { StartHuff(); }

    void Expand(std::int32_t originalSize);

private:
    void StartHuff();
    unsigned DecodeChar(LhaCursor& c);
    unsigned DecodePosition(LhaCursor& c);
    void update(unsigned symbol);
    void reconst();

    TLhaCoder& coder_;

    std::array<std::uint8_t, RingSize> textRing_{};
    std::array<std::uint16_t, NodeCount + 1> weights_{};
    // Entries below NodeCount: parent of each node; NodeCount + s: the leaf of symbol s.
    std::array<std::uint16_t, NodeCount + SymbolCount> parents_{};
    // Inner node: the lower of its two adjacent children; leaf: NodeCount + its symbol.
    std::array<std::uint16_t, NodeCount + 1> children_{};
};

void Lh1Decoder::StartHuff() {
    for (unsigned s = 0; s < SymbolCount; ++s) {
        weights_[s] = 1;
        children_[s] = static_cast<std::uint16_t>(s + NodeCount);
        parents_[s + NodeCount] = static_cast<std::uint16_t>(s);
    }
    for (unsigned i = 0, n = SymbolCount; n < NodeCount; ++n, i += 2) {
        weights_[n] = static_cast<std::uint16_t>(weights_[i] + weights_[i + 1]);
        children_[n] = static_cast<std::uint16_t>(i);
        parents_[i] = parents_[i + 1] = static_cast<std::uint16_t>(n);
    }
    weights_[NodeCount] = 0xFFFF;  // stops the search for a node to swap with
    parents_[Root] = 0;
}

void Lh1Decoder::reconst() {
    unsigned j = 0;
    for (unsigned i = 0; i < NodeCount; ++i) {
        if (children_[i] >= NodeCount) {
            weights_[j] = static_cast<std::uint16_t>((weights_[i] + 1) / 2);
            children_[j] = children_[i];
            ++j;
        }
    }
    for (unsigned i = 0, n = SymbolCount; n < NodeCount; i += 2, ++n) {
        const auto f = static_cast<std::uint16_t>(weights_[i] + weights_[i + 1]);
        unsigned k = n - 1;
        while (f < weights_[k]) --k;
        ++k;
        for (unsigned m = n; m > k; --m) {
            weights_[m] = weights_[m - 1];
            children_[m] = children_[m - 1];
        }
        weights_[k] = f;
        children_[k] = static_cast<std::uint16_t>(i);
    }
    for (unsigned n = 0; n < NodeCount; ++n) {
        const unsigned k = children_[n];
        parents_[k] = static_cast<std::uint16_t>(n);
        if (k < NodeCount) parents_[k + 1] = static_cast<std::uint16_t>(n);
    }
}

void Lh1Decoder::update(unsigned symbol) {
    if (weights_[Root] == MaxWeight) reconst();
    unsigned c = parents_[symbol + NodeCount];
    do {
        const auto k = ++weights_[c];
        if (k > weights_[c + 1]) {
            // Swap with the last node still lighter, so that weights stay in order.
            unsigned l = c + 2;
            while (k > weights_[l]) ++l;
            --l;
            weights_[c] = weights_[l];
            weights_[l] = k;
            const unsigned i = children_[c];
            parents_[i] = static_cast<std::uint16_t>(l);
            if (i < NodeCount) parents_[i + 1] = static_cast<std::uint16_t>(l);
            const unsigned j = children_[l];
            children_[l] = static_cast<std::uint16_t>(i);
            parents_[j] = static_cast<std::uint16_t>(c);
            if (j < NodeCount) parents_[j + 1] = static_cast<std::uint16_t>(c);
            children_[c] = static_cast<std::uint16_t>(j);
            c = l;
        }
        c = parents_[c];
    } while (c != 0);
}

inline unsigned Lh1Decoder::DecodeChar(LhaCursor& c) {
    unsigned node = children_[Root];
    while (node < NodeCount) {
        node = children_[node + static_cast<unsigned>(c.bits >> 63)];
        SkipBits(c, coder_, 1);
    }
    const unsigned symbol = node - NodeCount;
    update(symbol);
    return symbol;
}

inline unsigned Lh1Decoder::DecodePosition(LhaCursor& c) {
    const unsigned b = TakeBits(c, coder_, 8);
    const unsigned len = PosHigh.length[b];
    const unsigned extra = TakeBits(c, coder_, len - 2);
    return (((b << (len - 2)) | extra) & 0x3F) | (static_cast<unsigned>(PosHigh.high[b]) << 6);
}

void Lh1Decoder::Expand(std::int32_t originalSize) {
    // Only damaged data read the last LookAhead bytes before writing them.
    std::fill_n(textRing_.begin(), RingSize - LookAhead, 0x20);
    LhaCursor c = StartCursor(coder_);
    std::uint8_t* const ring = textRing_.data();
    unsigned r = RingSize - LookAhead;
    std::int64_t produced = 0;
    while (produced < originalSize) {
        const unsigned symbol = DecodeChar(c);
        if (symbol < 256) {
            PutByte(c, coder_, static_cast<std::uint8_t>(symbol));
            ring[r] = static_cast<std::uint8_t>(symbol);
            r = (r + 1) & RingMask;
            ++produced;
        } else {
            const unsigned from = r - DecodePosition(c) - 1;
            const unsigned length = symbol - 253;
            for (unsigned k = 0; k < length; ++k) {
                const std::uint8_t b = ring[(from + k) & RingMask];
                PutByte(c, coder_, b);
                ring[r] = b;
                r = (r + 1) & RingMask;
            }
            produced += length;
        }
    }
    FinishCursor(c, coder_);
}

}  // namespace

void TLhaCoder::ExpandLZH(std::int32_t originalSize) {
    if (originalSize <= 0) return;
    // The tables live for this run only, however it ends.
    const auto decoder = std::make_unique<Lh1Decoder>(*this);
    decoder->Expand(originalSize);
}

}  // namespace velmora
