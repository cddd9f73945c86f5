#include "lha/Crc16.h"
#include "support/LhaArchiveBuilder.h"
#include "support/RunDecoder.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using test::Bytes;

TEST(RleDecoder, Runs) {
    struct Case { const char* name; Bytes packed; Bytes expanded; };
    const Case cases[] = {
        {"plain bytes", {0x41, 0x42}, {0x41, 0x42}},
        {"a run of five", {0x41, 0x94, 0x05}, {0x41, 0x41, 0x41, 0x41, 0x41}},
        {"a run at the start repeats 0", {0x94, 0x03}, {0x00, 0x00}},
        {"a run of one writes nothing more", {0x94, 0x01}, {}},
        {"after a run the marker repeats", {0x41, 0x94, 0x03, 0x94, 0x03}, {0x41, 0x41, 0x41, 0x94, 0x94}},
        {"an escaped marker", {0x94, 0x00, 0x94, 0x02}, {0x94, 0x94}},
        {"a lone marker at the end", {0x41, 0x94}, {0x41, 0x94}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        const auto result = test::RunDecoder(MethodId::Rle, c.packed, 0);
        EXPECT_EQ(result.output, c.expanded) << c.name;
        EXPECT_EQ(result.checksum, UpdateCrc16(0, c.expanded)) << c.name;
    }
}

TEST(StoredMethod, CopiesTheInputAndItsCrc) {
    Bytes data(20000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + (i >> 8));
    const auto result = test::RunDecoder(MethodId::Stored, data, 1);  // the size is not looked at
    EXPECT_EQ(result.output, data);
    EXPECT_EQ(result.checksum, UpdateCrc16(0, data));
}

}  // namespace
}  // namespace velmora
