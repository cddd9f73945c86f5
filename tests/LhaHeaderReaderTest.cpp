/*
 * Reads LHA archive headers back from archives built in memory and from stored files, and checks
 * the fields, names and errors that come out. Most tests start from a valid entry made by Stored,
 * change the few fields under test, have the builder turn it into bytes and pass them through
 * List, which collects what ListStream finds. Header errors come as exceptions derived from
 * ELhaError, matched by type or by exact text. OpenArchiveStream is tested apart, for where in the
 * file it leaves the stream.
 */
#include "lha/LhaErrors.h"
#include "lha/LhaHeaderReader.h"
#include "platform/FileStream.h"
#include "platform/Stream.h"
#include "support/LhaArchiveBuilder.h"
#include "support/SongBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmora {
namespace {

using test::Bytes;
using test::LhaEntrySpec;

// The list is local, so entries read before an exception are lost with it; a test that wants them
// calls ListStream itself.
TLhaFileList List(const Bytes& archive) {
    MemoryStream stream(archive);
    TLhaFileList list;
    ListStream(stream, list);
    return list;
}

LhaEntrySpec Stored(std::string name, std::string_view data) {
    return test::MakeEntry(std::move(name), test::ToBytes(data));
}

TEST(LhaHeaderReader, LevelZeroEntry) {
    LhaEntrySpec e = Stored("SONG.YM", "0123456789");
    e.method = "-lh5-";
    e.originalSize = 500;
    e.crc = 0xBEEF;
    e.attributes = 0x21;
    const auto list = List(test::BuildLhaArchive({e}));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Name, "SONG.YM");
    const TLhaFileInfo& info = list[0].Info;
    EXPECT_EQ(info.Method, 2);
    EXPECT_EQ(info.HeaderLevel, 0);
    // A level 0 header has 22 bytes before the name and a 2-byte CRC after it: 22 + 7 for
    // "SONG.YM" + 2 puts the data at 31.
    EXPECT_EQ(info.DataPosition, 24 + 7);
    EXPECT_EQ(info.CompressedSize, 10);
    EXPECT_EQ(info.OriginalSize, 500);
    EXPECT_EQ(info.CRC, 0xBEEF);
    EXPECT_EQ(info.Attributes, 0x21);
    // MS-DOS packing: the high word 0x3C21 holds year 1980 + 30, month 1 and day 1, the low word
    // 0x6000 holds 12:00:00.
    EXPECT_EQ(info.DateTime, 0x3C216000);
    EXPECT_FALSE(info.Encrypted);
}

TEST(LhaHeaderReader, LevelOneExtendedHeaders) {
    LhaEntrySpec e = Stored("song.ym", "abc");
    // Bit 7 marks an encrypted entry and the rest is the level, so 0x81 reads back as level 1 with
    // Encrypted set.
    e.levelByte = 0x81;
    e.osId = 'U';
    // The first byte of each block is its type. In the folder name 0xFF separates the parts and
    // becomes a backslash, and the folder goes in front of the entry's own name.
    e.extHeaders = {
        {0x00, 0x12, 0x34},                      // header CRC: skipped
        {0x02, 'd', 'i', 'r', 0xFF, 's', 0xFF},  // folder name
        {0x40, 0x01, 0x00},                      // attribute
    };
    const auto list = List(test::BuildLhaArchive({e, Stored("next.txt", "xy")}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Name, "dir\\s\\song.ym");
    // The packed size field of level 1 counts the extended headers too; they are taken off again,
    // which leaves the 3 bytes of "abc".
    EXPECT_EQ(list[0].Info.CompressedSize, 3);
    EXPECT_EQ(list[0].Info.Attributes, 0x01);
    EXPECT_EQ(list[0].Info.HeaderLevel, 1);
    EXPECT_TRUE(list[0].Info.Encrypted);
    EXPECT_EQ(list[1].Name, "next.txt");
}

TEST(LhaHeaderReader, ShortFilesListNothing) {
    const Bytes archive = test::BuildLhaArchive({Stored("a", "x")});
    for (std::size_t size : {0u, 1u, 21u}) EXPECT_TRUE(List(Bytes(archive.begin(), archive.begin() + size)).empty());
    // A cut inside the name ends the archive quietly; entries before it stay.
    const Bytes two = test::BuildLhaArchive({Stored("first", "x"), Stored("second", "y")});
    EXPECT_EQ(List(Bytes(two.begin(), two.end() - 8)).size(), 1u);
}

TEST(LhaHeaderReader, MalformedHeaders) {
    struct Case { const char* name; std::function<void(LhaEntrySpec&)> change; const char* message; };
    // A null message stands for ELhaBadChecksum. The case with both a foreign OS id and a bad sum
    // expects that type too, so the sum has to be checked before the OS. The level messages give
    // the whole byte: 0x82 is reported as 130, not as 2.
    const Case cases[] = {
        {"level 2", [](LhaEntrySpec& e) { e.levelByte = 2; }, "Unsupported header level in archive: 2"},
        {"encrypted level 2", [](LhaEntrySpec& e) { e.levelByte = 0x82; }, "Unsupported header level in archive: 130"},
        {"method lh6", [](LhaEntrySpec& e) { e.method = "-lh6-"; }, "Unrecognized compression method: \"-lh6-\" in header"},
        {"level 0 sum", [](LhaEntrySpec& e) { e.sum = 0; }, nullptr},
        {"level 1 sum", [](LhaEntrySpec& e) { e.levelByte = 1; e.sum = 0; }, nullptr},
        {"os W", [](LhaEntrySpec& e) { e.levelByte = 1; e.osId = 'W'; }, "Unsupported OS mode in archive: W"},
        {"os W and a bad sum", [](LhaEntrySpec& e) { e.levelByte = 1; e.osId = 'W'; e.sum = 0; }, nullptr},
        {"extended header below 3 bytes",
         [](LhaEntrySpec& e) { e.levelByte = 1; e.extHeaders = {{0x00}}; e.firstExtSize = 2; },
         "Unexpected end of extended header section in archive"},
        {"packed size less than the extended headers",
         [](LhaEntrySpec& e) { e.levelByte = 1; e.extHeaders = {{0x00, 1, 2}}; e.packedSize = 2; },
         "Invalid packed size in archive header"},
        {"packed size of 2^31 or more", [](LhaEntrySpec& e) { e.packedSize = 0x80000000u; },
         "Invalid packed size in archive header"},
    };
    for (const auto& c : cases) {
        LhaEntrySpec e = Stored("a.bin", "data");
        c.change(e);
        try {
            List(test::BuildLhaArchive({e}));
            // ADD_FAILURE records the failure and goes on, so one accepted archive does not hide
            // the remaining cases.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ELhaError& error) {
            if (c.message) {
                EXPECT_EQ(error.what(), std::string(c.message)) << c.name;
            } else {
                EXPECT_NE(dynamic_cast<const ELhaBadChecksum*>(&error), nullptr) << c.name;
            }
        }
    }
}

TEST(LhaHeaderReader, ChecksumMessagesNameTheLevelAndTheComputedSum) {
    for (std::uint8_t level : {0, 1}) {
        LhaEntrySpec e = Stored("a.bin", "data");
        e.levelByte = level;
        const Bytes good = test::BuildLhaEntry(e);
        // Byte 1 of an entry holds the header sum. One more than the right sum is wrong for any
        // value, as 255 + 1 wraps to 0; the message must give the computed sum, not this stored
        // one.
        e.sum = static_cast<std::uint8_t>(good[1] + 1);
        try {
            List(test::BuildLhaArchive({e}));
            ADD_FAILURE() << "accepted";
        } catch (const ELhaBadChecksum& error) {
            const std::string prefix = level == 0 ? "LHARC" : "LHA";
            EXPECT_EQ(error.what(), "Bad checksum in " + prefix + " archive header: " + std::to_string(good[1]));
        }
    }
}

TEST(LhaHeaderReader, EntriesBeforeAnErrorStayListed) {
    LhaEntrySpec bad = Stored("bad", "x");
    bad.method = "-lh7-";
    MemoryStream stream(test::BuildLhaArchive({Stored("good", "y"), bad}));
    // ListStream is called directly: the list has to outlive the exception to show that "good" was
    // added before "bad" failed.
    TLhaFileList list;
    EXPECT_THROW(ListStream(stream, list), ELhaUnrecognizedCompressionMethod);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Name, "good");
}

TEST(LhaHeaderReader, LookupMethodId) {
    EXPECT_EQ(LookupMethodId("-lh0-"), 0);
    EXPECT_EQ(LookupMethodId("-lh1-"), 1);
    EXPECT_EQ(LookupMethodId("-lh5-"), 2);
    EXPECT_EQ(LookupMethodId("-rle-"), 3);
    EXPECT_THROW(LookupMethodId("-LH5-"), ELhaUnrecognizedCompressionMethod);
}

TEST(LhaHeaderReader, SelfExtractingArchivesStartAfterTheExecutable) {
    // The start follows the size in the executable's header, in pages of 512 bytes: 3 pages with 2
    // bytes on the last give 2 * 512 + 2 = 1026, and 0 on the last page means a full one, 3 * 512
    // = 1536. A name that does not end in .exe, or a size past the file's 2000 bytes, leaves the
    // start at 0.
    struct Case { const char* fileName; std::uint16_t pages, lastPage; std::int64_t start; };
    const Case cases[] = {
        {"setup.exe", 3, 2, 1026}, {"SETUP.Exe", 3, 0, 1536},
        {"setup.bin", 3, 2, 0},    {"huge.exe", 100, 0, 0},  // beyond the file's end
    };
    test::TempDir folder;
    for (const auto& c : cases) {
        Bytes file(2000, 0);
        file[0] = 'M';
        file[1] = 'Z';
        // Both counts are 16-bit little-endian fields; the high bytes stay 0 from the fill, so
        // values here must stay below 256.
        file[2] = static_cast<std::uint8_t>(c.lastPage);
        file[4] = static_cast<std::uint8_t>(c.pages);
        const auto stream = OpenArchiveStream(folder.Write(c.fileName, file));
        EXPECT_EQ(stream->Position(), c.start) << c.fileName;
    }
}

TEST(LhaHeaderReader, MissingArchive) {
    test::TempDir folder;
    try {
        OpenArchiveStream(folder.Path() / "none.lzh");
        FAIL() << "opened";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.what(), "Cannot open file " + (folder.Path() / "none.lzh").string());
    }
}

// The archives that real archivers wrote, listed as lhasa lists them.
TEST(LhaHeaderReader, ArchiverFixtures) {
    struct Line { std::string name; std::uint8_t method; std::int32_t packed, original; std::uint16_t crc; std::uint8_t level; };
    struct Case { const char* file; std::vector<Line> lines; };
    const Case cases[] = {
        {"lh5_level0.lzh",
         {{"text.txt", 2, 5494, 25530, 0x65aa, 0}, {"salad.txt", 2, 23387, 116708, 0xd196, 0},
          {"random.bin", 0, 3000, 3000, 0x1eb4, 0}, {"empty.txt", 0, 0, 0, 0, 0},
          {"dir\\nested.txt", 2, 37, 480, 0x5b86, 0}}},
        {"lh5_level1_U.lzh", {{"text.txt", 2, 5494, 25530, 0x65aa, 1}, {"dir\\nested.txt", 2, 37, 480, 0x5b86, 1}}},
        {"lh1_level1_M.lzh",
         {{"text.txt", 1, 5583, 25530, 0x65aa, 1}, {"salad.txt", 1, 24162, 116708, 0xd196, 1},
          {"dir\\nested.txt", 1, 42, 480, 0x5b86, 1}}},
        {"lh1_level0.lzh", {{"text.txt", 1, 5583, 25530, 0x65aa, 0}}},
        {"rle_level0.lzh", {{"runs.bin", 3, 43, 240, 0x0a4f, 0}}},
    };
    for (const auto& c : cases) {
        const auto stream = OpenArchiveStream(std::string(VELMORA_TEST_DATA_DIR "/lha/") + c.file);
        TLhaFileList list;
        ListStream(*stream, list);
        ASSERT_EQ(list.size(), c.lines.size()) << c.file;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Line& l = c.lines[i];
            const TLhaFileInfo& info = list[i].Info;
            EXPECT_EQ(list[i].Name, l.name) << c.file;
            EXPECT_EQ(info.Method, l.method) << l.name;
            EXPECT_EQ(info.CompressedSize, l.packed) << l.name;
            EXPECT_EQ(info.OriginalSize, l.original) << l.name;
            EXPECT_EQ(info.CRC, l.crc) << l.name;
            EXPECT_EQ(info.HeaderLevel, l.level) << l.name;
            EXPECT_EQ(info.DateTime, 0x3C216000) << l.name;  // 2010-01-01 12:00:00
        }
    }
}

TEST(LhaHeaderReader, JlhaLevelOneOsIdZeroIsRefused) {
    const auto stream = OpenArchiveStream(VELMORA_TEST_DATA_DIR "/lha/lh5_level1_os0.lzh");
    TLhaFileList list;
    try {
        ListStream(*stream, list);
        FAIL() << "accepted";
    } catch (const ELhaInvalidHeader& e) {
        // The id is the byte 0, so the text ends after the colon and space.
        EXPECT_STREQ(e.what(), "Unsupported OS mode in archive: ");
    }
}

}  // namespace
}  // namespace velmora
