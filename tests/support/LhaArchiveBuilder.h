// Builds LHA archives byte by byte, so that tests can state headers the archivers never write.
#pragma once

#include "lha/Crc16.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

using Bytes = std::vector<std::uint8_t>;

// One entry's header values and payload, from which BuildLhaEntry derives whatever optional is
// left empty. A value that is set is written as given, without a check against the rest, so a test
// can falsify one field and keep the others consistent.
struct LhaEntrySpec {
    std::string method = "-lh0-";
    Bytes data;                                // the packed bytes
    std::optional<std::int32_t> originalSize;  // default: data.size()
    std::string name = "a.txt";
    std::optional<std::uint16_t> crc;          // default: CRC-16 of data
    std::uint8_t levelByte = 0;
    std::uint8_t attributes = 0x20;
    std::uint16_t time = 0x6000;               // 12:00:00
    std::uint16_t date = 0x3C21;               // 2010-01-01
    char osId = 'M';
    std::vector<Bytes> extHeaders;             // level 1: type byte and data of each
    std::optional<std::uint16_t> firstExtSize; // default: the first extended header's size
    std::optional<std::uint8_t> sum;           // default: the correct header sum
    std::optional<std::uint32_t> packedSize;   // default: the correct packed size
};

// Low byte first: 0x3C21 becomes 21 3C. Bits above the low 16 are dropped.
inline void PutWord(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void PutLong(Bytes& b, std::uint32_t v) {
    PutWord(b, v & 0xFFFF);
    PutWord(b, v >> 16);
}

// Lays out the size byte, the sum byte, the body, the extended headers and the data. With the
// default method and name, a level 0 body takes 27 bytes; level 1 adds three.
inline Bytes BuildLhaEntry(const LhaEntrySpec& e) {
    // The mask ignores the top bit, so 0x81 counts as level 1 too.
    const bool level1 = (e.levelByte & 0x7F) == 1;
    Bytes ext;
    for (std::size_t i = 0; i < e.extHeaders.size(); ++i) {
        ext.insert(ext.end(), e.extHeaders[i].begin(), e.extHeaders[i].end());
        // Each header is followed by the size of the next, counting that one's own two size bytes;
        // 0 ends the chain. Headers of 3 and 5 bytes give 5 in the body, then 7, then 0.
        PutWord(ext, i + 1 < e.extHeaders.size() ? e.extHeaders[i + 1].size() + 2 : 0);
    }
    Bytes body(e.method.begin(), e.method.end());
    // The extended headers count as packed bytes: 12 bytes of them and 10 of data give 22.
    PutLong(body, e.packedSize.value_or(static_cast<std::uint32_t>(e.data.size() + ext.size())));
    PutLong(body, static_cast<std::uint32_t>(e.originalSize.value_or(static_cast<std::int32_t>(e.data.size()))));
    PutWord(body, e.time);
    PutWord(body, e.date);
    body.push_back(e.attributes);
    body.push_back(e.levelByte);
    body.push_back(static_cast<std::uint8_t>(e.name.size()));
    body.insert(body.end(), e.name.begin(), e.name.end());
    PutWord(body, e.crc.value_or(UpdateCrc16(0, e.data)));
    if (level1) {
        body.push_back(static_cast<std::uint8_t>(e.osId));
        PutWord(body, e.firstExtSize.value_or(e.extHeaders.empty() ? 0 : e.extHeaders.front().size() + 2));
    }
    // Summed once the body is complete, because the sum covers all of it but neither the two
    // leading bytes nor the extended headers.
    unsigned sum = 0;
    for (std::uint8_t b : body) sum += b;
    Bytes entry;
    entry.reserve(2 + body.size() + ext.size() + e.data.size());
    entry.push_back(static_cast<std::uint8_t>(body.size()));
    entry.push_back(e.sum.value_or(static_cast<std::uint8_t>(sum)));
    entry.insert(entry.end(), body.begin(), body.end());
    entry.insert(entry.end(), ext.begin(), ext.end());
    entry.insert(entry.end(), e.data.begin(), e.data.end());
    return entry;
}

// The entries in order, closed by the single 0 byte archivers write.
inline Bytes BuildLhaArchive(const std::vector<LhaEntrySpec>& entries) {
    Bytes archive;
    for (const auto& e : entries) {
        const Bytes entry = BuildLhaEntry(e);
        archive.insert(archive.end(), entry.begin(), entry.end());
    }
    archive.push_back(0);
    return archive;
}

inline Bytes ToBytes(std::string_view s) { return {s.begin(), s.end()}; }

// The original size and CRC keep their defaults, which describe `data` as stored. For a
// compressing method the caller has to set both to describe the unpacked bytes.
inline LhaEntrySpec MakeEntry(std::string name, Bytes data, std::string method = "-lh0-") {
    LhaEntrySpec e;
    e.name = std::move(name);
    e.data = std::move(data);
    e.method = std::move(method);
    return e;
}

}  // namespace velmora::test
