#include "lha/LhaCoder.h"

#include "lha/Crc16.h"
#include "lha/LhaErrors.h"

#include <algorithm>

namespace velmora {

std::int32_t ProgressPercent(std::int32_t done, std::int32_t total) {
    if (total == 0) return 100;
    if (total > 100000) return done / (total / 100);
    return done * 100 / total;
}

std::int32_t TLhaCoder::RunCoder(Stream& dest, Stream& source, const RunSettings& settings,
                                 std::uint16_t& checksum) {
    onProgress_ = settings.OnProgress && *settings.OnProgress ? settings.OnProgress : nullptr;
    abortFlag_ = settings.AbortFlag;
    cancelled_ = false;
    if (onProgress_) {
        std::int32_t percent = 0;
        (*onProgress_)(percent);
        if (percent == -1) {
            cancelled_ = true;
            return 0;
        }
    }

    buffers_ = std::make_unique<Buffers>();
    // However the run ends, the buffers go with it.
    struct Release {
        TLhaCoder& coder;
        ~Release() {
            coder.buffers_.reset();
            coder.inBuf_ = coder.outBuf_ = coder.outPos_ = coder.outLimit_ = nullptr;
            coder.inPos_ = coder.inEnd_ = nullptr;
        }
    } release{*this};

    source_ = &source;
    dest_ = &dest;
    inBuf_ = buffers_->in;
    inPos_ = inEnd_ = inBuf_;
    outBuf_ = outPos_ = buffers_->out;
    inputEnded_ = false;
    // A negative size can only come from a damaged header: nothing to read.
    inRemaining_ = std::max<std::int32_t>(settings.InputSize, 0);
    inChunk_ = static_cast<std::int32_t>(BufferSize);
    inConsumed_ = 0;
    inCrc_ = outCrc_ = 0;
    flushed_ = 0;
    outBudget_ = 0x7FFFFFFF;
    outLimit_ = outBuf_ + BufferSize;

    switch (settings.MethodId) {
    case MethodId::Stored: CopyWithCRC(); break;
    case MethodId::Lh1: ExpandLZH(settings.OriginalSize); break;
    case MethodId::Lh5: ExpandLZH5(settings.OriginalSize); break;
    case MethodId::Rle: ExpandRLE(); break;
    default: break;
    }

    inCrc_ = UpdateCrc16(inCrc_, {inBuf_, static_cast<std::size_t>(inPos_ - inBuf_)});
    if (outPos_ != outBuf_) WriteOut(static_cast<std::size_t>(outPos_ - outBuf_));
    outPos_ = outBuf_;
    checksum = outCrc_;

    if (onProgress_) {
        std::int32_t percent = 100;
        (*onProgress_)(percent);
    }
    return static_cast<std::int32_t>(flushed_);
}

std::uint8_t TLhaCoder::Refill() {
    inputEnded_ = true;
    if (inRemaining_ == 0) return 0;
    inChunk_ = std::min(inChunk_, inRemaining_);
    // Every byte of the old buffer has been handed out by now.
    inCrc_ = UpdateCrc16(inCrc_, {inBuf_, static_cast<std::size_t>(inEnd_ - inBuf_)});
    inPos_ = inEnd_ = inBuf_;

    const std::size_t got = source_->Read({inBuf_, static_cast<std::size_t>(inChunk_)});
    inRemaining_ -= static_cast<std::int32_t>(got);
    if (got == 0) return 0;
    inEnd_ = inBuf_ + got;

    std::int32_t percent = 0;
    if (onProgress_) {
        inConsumed_ += static_cast<std::int32_t>(got);
        percent = ProgressPercent(inConsumed_, inConsumed_ + inRemaining_);
        (*onProgress_)(percent);
    }
    if ((abortFlag_ && abortFlag_->load()) || percent == -1) throw ELhaOperationAborted();
    inputEnded_ = false;
    return *inPos_++;
}

void TLhaCoder::MakeRoom() {
    if (flushed_ + (outPos_ - outBuf_) >= outBudget_) throw EUnableToCompress();
    if (outPos_ == outBuf_ + BufferSize) {
        // A full buffer goes out only when the next byte arrives.
        WriteOut(BufferSize);
        outPos_ = outBuf_;
    }
    outLimit_ = outBuf_ + std::min<std::int64_t>(BufferSize, outBudget_ - flushed_);
}

void TLhaCoder::WriteOut(std::size_t count) {
    outCrc_ = UpdateCrc16(outCrc_, {outBuf_, count});
    dest_->Write({outBuf_, count});
    flushed_ += static_cast<std::int64_t>(count);
}

}  // namespace velmora
