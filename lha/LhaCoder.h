// The archive component's coder: one run expands one entry through buffered, CRC-checked byte I/O.
#pragma once

#include "platform/Stream.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace velmora {

// Progress in percent; a handler sets it to -1 to cancel the run.
using TLhaShowProgressEvent = std::function<void(std::int32_t& PercentageDone)>;

// The archive method numbers of the coder, in the order of the header's method table.
namespace MethodId {
inline constexpr std::uint8_t Stored = 0;  // "-lh0-"
inline constexpr std::uint8_t Lh1 = 1;     // "-lh1-"
inline constexpr std::uint8_t Lh5 = 2;     // "-lh5-"
inline constexpr std::uint8_t Rle = 3;     // "-rle-"
}  // namespace MethodId

// The progress rule: done of total in percent, in 32-bit arithmetic.
std::int32_t ProgressPercent(std::int32_t done, std::int32_t total);

class TLhaCoder {
public:
    static constexpr std::size_t BufferSize = 8192;

    struct RunSettings {
        std::int32_t InputSize = 0;     // bytes of the source the run may read
        std::int32_t OriginalSize = 0;  // the entry's expanded size
        std::uint8_t MethodId = 0;
        const TLhaShowProgressEvent* OnProgress = nullptr;  // null: none assigned
        const std::atomic<bool>* AbortFlag = nullptr;
    };

    // Expands one entry from `source` into `dest`. Returns the bytes written,
    // or 0 when the progress handler cancelled at the 0 % report (then
    // Cancelled() is true and `checksum` is left as it was).
    std::int32_t RunCoder(Stream& dest, Stream& source, const RunSettings& settings,
                          std::uint16_t& checksum);

    bool Cancelled() const { return cancelled_; }
    std::uint16_t InCrc() const { return inCrc_; }
    std::uint16_t OutCrc() const { return outCrc_; }
    std::int32_t OutCount() const {
        return static_cast<std::int32_t>(flushed_ + (outPos_ - outBuf_));
    }

    // The byte layer every method reads and writes through. At the end of
    // the input GetChar returns 0 and InputEnded() turns true.
    std::uint8_t GetChar() {
        if (inPos_ != inEnd_) [[likely]]
            return *inPos_++;
        return Refill();
    }
    bool InputEnded() const { return inputEnded_; }
    void PutChar(std::uint8_t b) {
        if (outPos_ == outLimit_) [[unlikely]]
            MakeRoom();
        *outPos_++ = b;
    }

    // The buffer positions, for decoder loops that keep them in registers
    // and hand them back before they call GetChar or MakeRoom.
    const std::uint8_t* InPos() const { return inPos_; }
    const std::uint8_t* InEnd() const { return inEnd_; }
    void SetInPos(const std::uint8_t* pos) { inPos_ = pos; }
    std::uint8_t* OutPos() const { return outPos_; }
    std::uint8_t* OutLimit() const { return outLimit_; }
    void SetOutPos(std::uint8_t* pos) { outPos_ = pos; }
    // Writes out a full buffer (or raises at the end of the budget) so
    // that PutChar has room again.
    void MakeRoom();

private:
    struct Buffers {
        std::uint8_t in[BufferSize];
        std::uint8_t out[BufferSize];
    };

    std::uint8_t Refill();
    void WriteOut(std::size_t count);

    // The methods; each lives in a file of its own.
    void CopyWithCRC();
    void ExpandRLE();
    void ExpandLZH(std::int32_t originalSize);
    void ExpandLZH5(std::int32_t originalSize);

    std::unique_ptr<Buffers> buffers_;
    Stream* source_ = nullptr;
    Stream* dest_ = nullptr;
    const TLhaShowProgressEvent* onProgress_ = nullptr;
    const std::atomic<bool>* abortFlag_ = nullptr;

    bool inputEnded_ = false;
    bool cancelled_ = false;
    std::uint8_t* inBuf_ = nullptr;
    const std::uint8_t* inPos_ = nullptr;
    const std::uint8_t* inEnd_ = nullptr;
    std::int32_t inRemaining_ = 0;
    std::int32_t inChunk_ = 0;
    std::int32_t inConsumed_ = 0;
    std::uint16_t inCrc_ = 0;

    std::uint8_t* outBuf_ = nullptr;
    std::uint8_t* outPos_ = nullptr;
    std::uint8_t* outLimit_ = nullptr;  // buffer end, or earlier where the budget ends
    std::int64_t flushed_ = 0;          // bytes already handed to dest
    std::int64_t outBudget_ = 0;
    std::uint16_t outCrc_ = 0;
};

}  // namespace velmora
