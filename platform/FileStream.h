// A stream over one open file, as the archive component opens and creates them.
#pragma once

#include "platform/Stream.h"

#include <cstdint>
#include <filesystem>

namespace velmora {

enum class FileOpenMode {
    Read,    // an existing file, read only, not shared with other writers
    Update,  // an existing file, read and write
    Create,  // a new or emptied file, read and write, readable by others
};

class FileStream final : public Stream {
public:
    // Raises EFOpenError (Read, Update) or EFCreateError (Create).
    FileStream(const std::filesystem::path& fileName, FileOpenMode mode);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    std::size_t Read(std::span<std::uint8_t> data) override;
    void Write(std::span<const std::uint8_t> data) override;
    void Seek(std::int64_t position) override;
    std::int64_t Position() const override;
    std::int64_t Size() const override;

    // Sets the last-write time from an MS-DOS date (high word) and time
    // (low word) taken as local time. Failures are ignored.
    void SetDosDateTime(std::int32_t dosDateTime);

private:
    int handle_ = -1;
};

}  // namespace velmora
