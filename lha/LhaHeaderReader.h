// Reading LHA entry headers of levels 0 and 1 from an archive stream.
#pragma once

#include "lha/LhaArchive.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace velmora {

class FileStream;
class Stream;

// One entry header: the fixed bytes of offsets 0 to 21 (with the level-1
// packed size less the extended headers and an attribute extended header
// applied), the CRC field and the name with any folder name in front.
struct TLhaHeader {
    std::array<std::uint8_t, 22> Fixed{};
    std::uint16_t Crc = 0;
    std::string Name;
    std::int64_t Start = 0;

    std::string MethodText() const { return {Fixed.begin() + 2, Fixed.begin() + 7}; }
    std::int32_t PackedSize() const { return Long(7); }
    std::int32_t OriginalSize() const { return Long(11); }
    // The date word of offset 17 high, the time word of offset 15 low.
    std::int32_t DosDateTime() const {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(Word(17)) << 16 | Word(15));
    }
    std::uint8_t Attributes() const { return Fixed[19]; }
    std::uint8_t Level() const { return Fixed[20] & 0x7F; }
    bool Encrypted() const { return (Fixed[20] & 0x80) != 0; }

private:
    std::uint16_t Word(int at) const {
        return static_cast<std::uint16_t>(Fixed[at] | Fixed[at + 1] << 8);
    }
    std::int32_t Long(int at) const {
        return static_cast<std::int32_t>(Word(at) | static_cast<std::uint32_t>(Word(at + 2)) << 16);
    }
};

// Opens an archive for reading, positioned where its data begin (after the
// executable of a self-extracting ".EXE"). Raises EFOpenError.
std::unique_ptr<FileStream> OpenArchiveStream(const std::filesystem::path& archiveName);

// Reads the header at the stream's position and leaves the stream at the
// entry's packed data. False: the archive has ended. Raises on a malformed header.
bool ReadHeader(Stream& archive, TLhaHeader& header);

// Low 8 bits of the sum of the bytes from `from` up to (not including) `to`.
std::uint8_t HeaderSum(Stream& archive, std::int64_t from, std::int64_t to);

// 0 "-lh0-", 1 "-lh1-", 2 "-lh5-", 3 "-rle-"; raises ELhaUnrecognizedCompressionMethod.
std::uint8_t LookupMethodId(std::string_view methodText);

TLhaFileInfo MakeFileInfo(const TLhaHeader& header, std::int64_t dataPosition);

// The listing loop: appends one line per entry.
void ListStream(Stream& archive, TLhaFileList& list);

}  // namespace velmora
