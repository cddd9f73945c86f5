// The byte stream that the archive component reads archives from and writes entries to.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

// Stream failures, with the messages the user sees.
class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EFOpenError : public EStreamError {
public:
    explicit EFOpenError(const std::string& fileName)
        : EStreamError("Cannot open file " + fileName) {}
};

class EFCreateError : public EStreamError {
public:
    explicit EFCreateError(const std::string& fileName)
        : EStreamError("Cannot create file " + fileName) {}
};

class EWriteError : public EStreamError {
public:
    EWriteError() : EStreamError("Stream write error") {}
};

class EReadError : public EStreamError {
public:
    EReadError() : EStreamError("Stream read error") {}
};

class Stream {
public:
    virtual ~Stream() = default;

    // Reads up to data.size() bytes; fewer only at the end of the stream.
    virtual std::size_t Read(std::span<std::uint8_t> data) = 0;
    // Writes all of data or raises EWriteError.
    virtual void Write(std::span<const std::uint8_t> data) = 0;
    // Positions may lie past the end; reads there come up empty.
    virtual void Seek(std::int64_t position) = 0;
    virtual std::int64_t Position() const = 0;
    virtual std::int64_t Size() const = 0;
};

// A stream over bytes in memory; tests and fuzzers feed the coder with it.
class MemoryStream final : public Stream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::size_t Read(std::span<std::uint8_t> data) override {
        if (position_ >= bytes_.size()) return 0;
        const std::size_t n = std::min(data.size(), bytes_.size() - position_);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), n, data.begin());
        position_ += n;
        return n;
    }
    void Write(std::span<const std::uint8_t> data) override {
        if (position_ > bytes_.size()) bytes_.resize(position_);
        const std::size_t overlap = std::min(data.size(), bytes_.size() - position_);
        std::copy_n(data.begin(), overlap, bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
        bytes_.insert(bytes_.end(), data.begin() + static_cast<std::ptrdiff_t>(overlap), data.end());
        position_ += data.size();
    }
    void Seek(std::int64_t position) override {
        position_ = position < 0 ? 0 : static_cast<std::size_t>(position);
    }
    std::int64_t Position() const override { return static_cast<std::int64_t>(position_); }
    std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace velmora
