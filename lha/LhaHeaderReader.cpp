#include "lha/LhaHeaderReader.h"

#include "lha/LhaErrors.h"
#include "platform/FileStream.h"

#include <array>

namespace velmora {
namespace {

constexpr std::array<std::string_view, 4> MethodTable = {"-lh0-", "-lh1-", "-lh5-", "-rle-"};

bool ReadExactly(Stream& s, std::span<std::uint8_t> data) { return s.Read(data) == data.size(); }

std::uint16_t ReadWordOrFail(Stream& s) {
    std::array<std::uint8_t, 2> b{};
    if (!ReadExactly(s, b)) throw ELhaInvalidHeader();
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

bool HasExeExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || name.find_first_of("\\/:", dot) != std::string::npos)
        return false;
    const std::string_view ext(name.data() + dot, name.size() - dot);
    if (ext.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        char c = ext[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != ".EXE"[i]) return false;
    }
    return true;
}

// Where the archive behind a self-extracting executable begins, or 0.
std::int64_t ArchiveStart(Stream& file, const std::filesystem::path& archiveName) {
    const std::int64_t size = file.Size();
    if (size < 6 || !HasExeExtension(archiveName.string())) return 0;
    std::array<std::uint8_t, 6> mz{};
    if (!ReadExactly(file, mz) || mz[0] != 'M' || mz[1] != 'Z') return 0;
    const int lastPage = mz[2] | mz[3] << 8;
    const int pages = mz[4] | mz[5] << 8;
    const std::int64_t end = (static_cast<std::int64_t>(pages) - 1) * 512 + (lastPage == 0 ? 512 : lastPage);
    return end < 0 || end > size ? 0 : end;
}

}  // namespace

std::unique_ptr<FileStream> OpenArchiveStream(const std::filesystem::path& archiveName) {
    auto file = std::make_unique<FileStream>(archiveName, FileOpenMode::Read);
    file->Seek(ArchiveStart(*file, archiveName));
    return file;
}

std::uint8_t HeaderSum(Stream& archive, std::int64_t from, std::int64_t to) {
    std::array<std::uint8_t, 255> bytes{};
    const auto count = static_cast<std::size_t>(to - from);
    archive.Seek(from);
    if (count > bytes.size() || !ReadExactly(archive, {bytes.data(), count}))
        throw ELhaInvalidHeader();
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
    return static_cast<std::uint8_t>(sum);
}

bool ReadHeader(Stream& archive, TLhaHeader& header) {
    header.Start = archive.Position();
    if (!ReadExactly(archive, header.Fixed)) return false;
    header.Name.assign(header.Fixed[21], '\0');
    if (!ReadExactly(archive, {reinterpret_cast<std::uint8_t*>(header.Name.data()), header.Name.size()}))
        return false;
    std::array<std::uint8_t, 2> crc{};
    if (!ReadExactly(archive, crc)) return false;
    header.Crc = static_cast<std::uint16_t>(crc[0] | crc[1] << 8);

    const std::int64_t sumFrom = header.Start + 2;
    const std::int64_t sumTo = sumFrom + header.Fixed[0];
    switch (header.Level()) {
    case 0: {
        const std::uint8_t sum = HeaderSum(archive, sumFrom, sumTo);
        if (sum != header.Fixed[1]) throw ELhaBadChecksum(0, sum);
        break;
    }
    case 1: {
        std::array<std::uint8_t, 1> osId{};
        if (!ReadExactly(archive, osId)) throw ELhaInvalidHeader();
        std::uint16_t nextSize = ReadWordOrFail(archive);
        const std::int64_t extStart = archive.Position();
        const std::uint8_t sum = HeaderSum(archive, sumFrom, sumTo);
        archive.Seek(extStart);
        if (sum != header.Fixed[1]) throw ELhaBadChecksum(1, sum);
        if (osId[0] != 'M' && osId[0] != 'U')
            throw ELhaInvalidHeader::UnsupportedOs(static_cast<char>(osId[0]));
        while (nextSize != 0) {
            // Type, data and the next size field take at least 3 bytes.
            if (nextSize < 3) throw ELhaInvalidHeader();
            std::array<std::uint8_t, 1> type{};
            if (!ReadExactly(archive, type)) throw ELhaInvalidHeader();
            const std::size_t dataSize = nextSize - 3u;
            if (type[0] == 0x02) {
                std::string folder(dataSize, '\0');
                if (!ReadExactly(archive, {reinterpret_cast<std::uint8_t*>(folder.data()), dataSize}))
                    throw ELhaInvalidHeader();
                for (char& c : folder)
                    if (static_cast<std::uint8_t>(c) == 0xFF) c = '\\';
                header.Name.insert(0, folder);
            } else if (type[0] == 0x40 && dataSize >= 2) {
                header.Fixed[19] = static_cast<std::uint8_t>(ReadWordOrFail(archive) & 0xFF);
                archive.Seek(archive.Position() + static_cast<std::int64_t>(dataSize - 2));
            } else {
                archive.Seek(archive.Position() + static_cast<std::int64_t>(dataSize));
            }
            nextSize = ReadWordOrFail(archive);
        }
        const std::int64_t packed =
            header.PackedSize() - (archive.Position() - extStart);
        for (int i = 0; i < 4; ++i)
            header.Fixed[7 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(packed) >> (8 * i));
        break;
    }
    default:
        throw ELhaInvalidHeaderLevel(header.Fixed[20]);
    }
    // The next header must lie after this one, or a listing could go round in circles.
    if (header.PackedSize() < 0) throw ELhaInvalidHeader::BadPackedSize();
    return true;
}

std::uint8_t LookupMethodId(std::string_view methodText) {
    for (std::size_t i = 0; i < MethodTable.size(); ++i)
        if (MethodTable[i] == methodText) return static_cast<std::uint8_t>(i);
    throw ELhaUnrecognizedCompressionMethod(std::string(methodText));
}

TLhaFileInfo MakeFileInfo(const TLhaHeader& header, std::int64_t dataPosition) {
    TLhaFileInfo info;
    info.Method = LookupMethodId(header.MethodText());
    info.CompressedSize = header.PackedSize();
    info.OriginalSize = header.OriginalSize();
    info.DateTime = header.DosDateTime();
    info.Attributes = header.Attributes();
    info.HeaderLevel = header.Level();
    info.Encrypted = header.Encrypted();
    info.CRC = header.Crc;
    info.DataPosition = static_cast<std::int32_t>(dataPosition);
    return info;
}

void ListStream(Stream& archive, TLhaFileList& list) {
    if (archive.Size() < 22) return;
    TLhaHeader header;
    while (ReadHeader(archive, header)) {
        const std::int64_t dataPosition = archive.Position();
        list.push_back({header.Name, MakeFileInfo(header, dataPosition)});
        archive.Seek(dataPosition + header.PackedSize());
    }
}

}  // namespace velmora
