// The -lh5- method: LZ77 over an 8 KiB window with static Huffman codes that change per block.
#include "lha/LhaBitReader.h"
#include "lha/LhaCoder.h"
#include "lha/LhaErrors.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>

namespace velmora {
namespace {

constexpr unsigned WindowSize = 8192;
constexpr unsigned WindowMask = WindowSize - 1;
constexpr unsigned SymbolCount = 510;   // 256 literals and match lengths 3 to 256
constexpr unsigned PositionCount = 14;  // code j: distances of j significant bits
constexpr unsigned TreeLengthCount = 19;
constexpr unsigned SymbolTableBits = 12;
constexpr unsigned AuxTableBits = 8;
constexpr unsigned NodeLimit = 2 * SymbolCount;  // room of the overflow trees
constexpr unsigned MaxCodeLength = 16;

// One run's working set. Corrupt input must never index outside these
// arrays: every count, run and value read from the stream is checked before use.
class Lh5Decoder {
public:
    explicit Lh5Decoder(TLhaCoder& coder) : coder_(coder) {}

    void Expand(std::int32_t originalSize);

private:
    std::uint16_t BitBuf() const { return bits_.Peek16(); }
    void FillBuf(unsigned n) { bits_.Skip(n); }
    std::uint16_t GetBits(unsigned n) { return static_cast<std::uint16_t>(bits_.Take(n)); }

    void ReadPositionLen(unsigned count, unsigned countBits, int specialIndex);
    void ReadCharLen();
    void BuildTable(unsigned symbols, std::span<const std::uint8_t> lengths, unsigned tableBits,
                    std::span<std::uint16_t> table);
    unsigned WalkTree(unsigned node, unsigned symbols, std::uint16_t mask);
    unsigned DecodeChar5();
    unsigned DecodePosition5();

    TLhaCoder& coder_;
    LhaBitReader bits_{coder_};
    std::uint16_t blockRemaining_ = 0;

    std::array<std::uint8_t, WindowSize> window_{};
    std::array<std::uint16_t, NodeLimit> leftChild_{};
    std::array<std::uint16_t, NodeLimit> rightChild_{};
    std::array<std::uint8_t, SymbolCount> charLen_{};
    std::array<std::uint8_t, 32> auxLen_{};
    std::array<std::uint16_t, 1u << SymbolTableBits> charTable_{};
    std::array<std::uint16_t, 1u << AuxTableBits> auxTable_{};
};

void Lh5Decoder::ReadPositionLen(unsigned count, unsigned countBits, int specialIndex) {
    const unsigned n = GetBits(countBits);
    if (n == 0) {
        const unsigned value = GetBits(countBits);
        if (value >= count) throw ELZHBadDecodeTable();
        std::fill_n(auxLen_.begin(), count, 0);
        auxTable_.fill(static_cast<std::uint16_t>(value));
        return;
    }
    if (n > count) throw ELZHBadDecodeTable();
    unsigned i = 0;
    while (i < n) {
        unsigned c = BitBuf() >> 13;
        if (c == 7) {
            // Longer lengths continue in unary: one more per 1 bit.
            for (std::uint16_t mask = 1u << 12; mask != 0 && (BitBuf() & mask) != 0; mask >>= 1) ++c;
        }
        if (c > MaxCodeLength) throw ELZHBadDecodeTable();
        FillBuf(c < 7 ? 3 : c - 3);
        auxLen_[i++] = static_cast<std::uint8_t>(c);
        if (static_cast<int>(i) == specialIndex) {
            for (unsigned zeros = GetBits(2); zeros > 0 && i < count; --zeros) auxLen_[i++] = 0;
        }
    }
    std::fill(auxLen_.begin() + i, auxLen_.begin() + count, 0);
    BuildTable(count, {auxLen_.data(), count}, AuxTableBits, auxTable_);
}

void Lh5Decoder::ReadCharLen() {
    const unsigned n = GetBits(9);
    if (n == 0) {
        const unsigned value = GetBits(9);
        if (value >= SymbolCount) throw ELZHBadDecodeTable();
        charLen_.fill(0);
        charTable_.fill(static_cast<std::uint16_t>(value));
        return;
    }
    if (n > SymbolCount) throw ELZHBadDecodeTable();
    unsigned i = 0;
    while (i < n) {
        unsigned c = auxTable_[BitBuf() >> 8];
        if (c >= TreeLengthCount) c = WalkTree(c, TreeLengthCount, 1u << 7);
        FillBuf(auxLen_[c]);
        if (c <= 2) {
            const unsigned zeros = c == 0 ? 1 : c == 1 ? GetBits(4) + 3u : GetBits(9) + 20u;
            if (zeros > SymbolCount - i) throw ELZHBadDecodeTable();
            std::fill_n(charLen_.begin() + i, zeros, 0);
            i += zeros;
        } else {
            charLen_[i++] = static_cast<std::uint8_t>(c - 2);
        }
    }
    std::fill(charLen_.begin() + i, charLen_.end(), 0);
    BuildTable(SymbolCount, charLen_, SymbolTableBits, charTable_);
}

// A canonical code: shorter codes first, lower symbols first within a length.
// Codes longer than the table hang in trees below their table slot.
void Lh5Decoder::BuildTable(unsigned symbols, std::span<const std::uint8_t> lengths,
                            unsigned tableBits, std::span<std::uint16_t> table) {
    std::array<std::uint32_t, MaxCodeLength + 1> count{};
    std::array<std::uint32_t, MaxCodeLength + 1> weight{};
    std::array<std::uint32_t, MaxCodeLength + 2> start{};
    for (unsigned len = 1; len <= MaxCodeLength; ++len) weight[len] = 1u << (MaxCodeLength - len);
    for (unsigned s = 0; s < symbols; ++s) ++count[lengths[s]];
    for (unsigned len = 1; len <= MaxCodeLength; ++len)
        start[len + 1] = start[len] + count[len] * weight[len];
    // Exactly full, counted without the 16-bit wrap: anything else would
    // leave slots unset or run past the table.
    if (start[MaxCodeLength + 1] != (1u << MaxCodeLength)) throw ELZHBadDecodeTable();

    const unsigned jut = MaxCodeLength - tableBits;
    for (unsigned len = 1; len <= tableBits; ++len) {
        start[len] >>= jut;
        weight[len] >>= jut;
    }
    const unsigned firstLong = start[tableBits + 1] >> jut;
    std::fill(table.begin() + firstLong, table.end(), 0);

    unsigned avail = symbols;
    for (unsigned s = 0; s < symbols; ++s) {
        const unsigned len = lengths[s];
        if (len == 0) continue;
        const std::uint32_t next = start[len] + weight[len];
        if (len <= tableBits) {
            std::fill(table.begin() + start[len], table.begin() + next, static_cast<std::uint16_t>(s));
        } else {
            const std::uint32_t k = start[len];
            std::uint16_t* slot = &table[k >> jut];
            auto bits = static_cast<std::uint16_t>(k << tableBits);
            for (unsigned step = len - tableBits; step > 0; --step) {
                if (*slot == 0) {
                    if (avail >= NodeLimit) throw ELZHBadDecodeTable();
                    leftChild_[avail] = rightChild_[avail] = 0;
                    *slot = static_cast<std::uint16_t>(avail++);
                }
                slot = (bits & 0x8000) ? &rightChild_[*slot] : &leftChild_[*slot];
                bits = static_cast<std::uint16_t>(bits << 1);
            }
            *slot = static_cast<std::uint16_t>(s);
        }
        start[len] = next;
    }
}

// Follows an overflow tree on the bits of BitBuf from `mask` downward.
unsigned Lh5Decoder::WalkTree(unsigned node, unsigned symbols, std::uint16_t mask) {
    while (node >= symbols) {
        if (mask == 0) throw ELZHBadDecodeTable();
        node = (BitBuf() & mask) ? rightChild_[node] : leftChild_[node];
        mask >>= 1;
    }
    return node;
}

unsigned Lh5Decoder::DecodeChar5() {
    if (blockRemaining_ == 0) {
        blockRemaining_ = GetBits(16);
        ReadPositionLen(TreeLengthCount, 5, 3);
        ReadCharLen();
        ReadPositionLen(PositionCount, 4, -1);
    }
    --blockRemaining_;  // a block size of 0 stands for 65536 codes
    unsigned j = charTable_[BitBuf() >> (16 - SymbolTableBits)];
    if (j < SymbolCount) [[likely]] {
        FillBuf(charLen_[j]);
    } else {
        FillBuf(SymbolTableBits);
        j = WalkTree(j, SymbolCount, 0x8000);
        if (charLen_[j] <= SymbolTableBits) throw ELZHBadDecodeTable();
        FillBuf(charLen_[j] - SymbolTableBits);
    }
    return j;
}

unsigned Lh5Decoder::DecodePosition5() {
    unsigned j = auxTable_[BitBuf() >> (16 - AuxTableBits)];
    if (j < PositionCount) {
        FillBuf(auxLen_[j]);
    } else {
        FillBuf(AuxTableBits);
        j = WalkTree(j, PositionCount, 0x8000);
        if (auxLen_[j] <= AuxTableBits) throw ELZHBadDecodeTable();
        FillBuf(auxLen_[j] - AuxTableBits);
    }
    return j == 0 ? 0 : (1u << (j - 1)) + GetBits(j - 1);
}

void Lh5Decoder::Expand(std::int32_t originalSize) {
    window_.fill(0x20);
    unsigned position = 0;
    std::int64_t produced = 0;
    while (produced < originalSize) {
        const unsigned c = DecodeChar5();
        if (c <= 0xFF) {
            window_[position] = static_cast<std::uint8_t>(c);
            coder_.PutChar(static_cast<std::uint8_t>(c));
            position = (position + 1) & WindowMask;
            ++produced;
        } else {
            const unsigned length = c - 253;
            const unsigned from = position - DecodePosition5() - 1;
            produced += length;
            // Byte by byte, so that a short distance repeats what was just written.
            for (unsigned k = 0; k < length; ++k) {
                const std::uint8_t b = window_[(from + k) & WindowMask];
                window_[position] = b;
                coder_.PutChar(b);
                position = (position + 1) & WindowMask;
            }
        }
    }
}

}  // namespace

void TLhaCoder::ExpandLZH5(std::int32_t originalSize) {
    if (originalSize <= 0) return;
    // The tables live for this run only, however it ends.
    const auto decoder = std::make_unique<Lh5Decoder>(*this);
    decoder->Expand(originalSize);
}

}  // namespace velmora
