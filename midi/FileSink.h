// A byte sink on a file that gathers writes in memory, so that small events
// cost no system call each while seeking back still patches exact bytes.
#pragma once

#include "midi/ByteSink.h"
#include "platform/File.h"

#include <vector>

namespace velmora {

class FileSink final : public ByteSink {
public:
    explicit FileSink(File file, std::size_t bufferSize = 64 * 1024);
    // Writes what is still gathered but swallows a failure: an exception is
    // already on its way, or Close was skipped on purpose.
    ~FileSink() override;

    void Write(std::span<const std::uint8_t> bytes) override;
    void Seek(std::uint64_t position) override;
    std::uint64_t Position() const override { return position_; }
    std::uint64_t Size() const override;
    // Writes what is gathered and closes the file; raises EInOutError.
    void Close() override;

private:
    void Flush();

    File file_;
    bool open_ = true;
    std::vector<std::uint8_t> buffer_;  // the bytes from bufferStart_ on
    std::size_t capacity_;
    std::uint64_t bufferStart_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t fileSize_ = 0;     // bytes on disk
    std::uint64_t filePosition_ = 0;  // where the next system write lands
};

}  // namespace velmora
