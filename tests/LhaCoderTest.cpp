#include "lha/Crc16.h"
#include "lha/LhaArchive.h"
#include "lha/LhaErrors.h"
#include "platform/Stream.h"
#include "support/LhaArchiveBuilder.h"

#include <gtest/gtest.h>

#include <random>

namespace velmora {
namespace {

using test::Bytes;

// Records the size of every write, to show how output is buffered.
class RecordingStream final : public Stream {
public:
    std::size_t Read(std::span<std::uint8_t>) override { return 0; }
    void Write(std::span<const std::uint8_t> data) override {
        writes.push_back(data.size());
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    void Seek(std::int64_t) override {}
    std::int64_t Position() const override { return static_cast<std::int64_t>(bytes.size()); }
    std::int64_t Size() const override { return static_cast<std::int64_t>(bytes.size()); }

    std::vector<std::size_t> writes;
    Bytes bytes;
};

struct CoderRun {
    RecordingStream out;
    std::uint16_t checksum = 0xFFFF;
    std::int32_t written = -1;
};

CoderRun RunStored(TLhaArchive& archive, const Bytes& input, std::int32_t inputSize) {
    CoderRun run;
    MemoryStream in(input);
    run.written = archive.RunCoder(run.out, in, inputSize, inputSize, MethodId::Stored, run.checksum);
    return run;
}

TEST(Crc16, KnownValues) {
    struct Case { const char* text; std::uint16_t crc; };
    const Case cases[] = {{"", 0x0000}, {"123456789", 0xBB3D}, {"A", 0x30C0}};
    for (const auto& c : cases) {
        const Bytes bytes = test::ToBytes(c.text);
        EXPECT_EQ(UpdateCrc16(0, bytes), c.crc) << c.text;
        std::uint16_t byByte = 0;
        for (auto b : bytes) byByte = UpdateCrc16(byByte, b);
        EXPECT_EQ(byByte, c.crc) << c.text;
    }
}

TEST(Crc16, BlocksGiveTheSameCrcAsSingleBytes) {
    std::mt19937 rng(7);
    Bytes data(1000);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    for (std::size_t length : {1u, 7u, 8u, 9u, 63u, 1000u}) {
        std::uint16_t byByte = 0x1234;
        for (std::size_t i = 0; i < length; ++i) byByte = UpdateCrc16(byByte, data[i]);
        EXPECT_EQ(UpdateCrc16(0x1234, {data.data(), length}), byByte) << length;
    }
}

TEST(ProgressPercent, Rule) {
    struct Case { std::int32_t done, total, percent; };
    const Case cases[] = {{0, 0, 100},        {8192, 250000, 3},   {8192, 50000, 16},
                          {50000, 50000, 100}, {100000, 100000, 100}, {2000000, 2000000, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

TEST(LhaCoder, EmptyInputWritesNothing) {
    TLhaArchive archive;
    const CoderRun run = RunStored(archive, test::ToBytes("ignored"), 0);
    EXPECT_EQ(run.written, 0);
    EXPECT_EQ(run.checksum, 0);
    EXPECT_TRUE(run.out.writes.empty());
}

TEST(LhaCoder, OutputGoesOutInBlocksOf8192) {
    struct Case { std::size_t size; std::vector<std::size_t> writes; };
    const Case cases[] = {{8192, {8192}}, {8193, {8192, 1}}, {20000, {8192, 8192, 3616}}};
    for (const auto& c : cases) {
        TLhaArchive archive;
        Bytes input(c.size);
        for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 7);
        const CoderRun run = RunStored(archive, input, static_cast<std::int32_t>(input.size()));
        EXPECT_EQ(run.out.writes, c.writes) << c.size;
        EXPECT_EQ(run.out.bytes, input);
        EXPECT_EQ(run.checksum, UpdateCrc16(0, input));
        EXPECT_EQ(run.written, static_cast<std::int32_t>(c.size));
    }
}

TEST(LhaCoder, ReadsNoMoreThanTheInputSize) {
    TLhaArchive archive;
    const CoderRun run = RunStored(archive, test::ToBytes("abcdef"), 4);
    EXPECT_EQ(run.out.bytes, test::ToBytes("abcd"));
}

TEST(LhaCoder, ShortSourceEndsTheInputQuietly) {
    TLhaArchive archive;
    const CoderRun run = RunStored(archive, test::ToBytes("abc"), 100);
    EXPECT_EQ(run.out.bytes, test::ToBytes("abc"));
}

TEST(LhaCoder, UnknownMethodWritesNothing) {
    TLhaArchive archive;
    MemoryStream in(test::ToBytes("data"));
    RecordingStream out;
    std::uint16_t checksum = 0xFFFF;
    EXPECT_EQ(archive.RunCoder(out, in, 4, 4, 4, checksum), 0);
    EXPECT_EQ(checksum, 0);
    EXPECT_TRUE(out.bytes.empty());
}

TEST(LhaCoder, ProgressReportsStartEachRefillAndEnd) {
    struct Case { std::int32_t inputSize; std::vector<std::int32_t> reports; };
    const Case cases[] = {
        {50000, {0, 16, 32, 49, 65, 81, 98, 100, 100}},
        {250000, {0, 3}},  // only the first refill matters here
    };
    for (const auto& c : cases) {
        TLhaArchive archive;
        std::vector<std::int32_t> reports;
        archive.OnShowProgress = [&](std::int32_t& percent) { reports.push_back(percent); };
        const Bytes input(static_cast<std::size_t>(c.inputSize), 'x');
        RunStored(archive, input, c.inputSize);
        ASSERT_GE(reports.size(), c.reports.size());
        if (c.inputSize == 50000)
            EXPECT_EQ(reports, c.reports);
        else
            EXPECT_EQ(std::vector<std::int32_t>(reports.begin(), reports.begin() + 2), c.reports);
    }
}

TEST(LhaCoder, CancelAtStartDoesNothing) {
    TLhaArchive archive;
    archive.OnShowProgress = [](std::int32_t& percent) { percent = -1; };
    const CoderRun run = RunStored(archive, test::ToBytes("abc"), 3);
    EXPECT_EQ(run.written, 0);
    EXPECT_EQ(run.checksum, 0xFFFF);  // left as it was
    EXPECT_TRUE(run.out.writes.empty());
}

TEST(LhaCoder, CancelDuringTheRunKeepsOnlyFlushedOutput) {
    TLhaArchive archive;
    int calls = 0;
    archive.OnShowProgress = [&](std::int32_t& percent) {
        if (++calls == 4) percent = -1;  // start and three refills
    };
    const Bytes input(30000, 'x');
    RecordingStream out;
    MemoryStream in(input);
    std::uint16_t checksum = 0;
    EXPECT_THROW(archive.RunCoder(out, in, 30000, 30000, MethodId::Stored, checksum), ELhaOperationAborted);
    EXPECT_EQ(out.writes, std::vector<std::size_t>{8192});
}

TEST(LhaCoder, AbortRequestedCancelsAtTheNextRefill) {
    TLhaArchive archive;
    archive.AbortRequested = true;
    RecordingStream out;
    MemoryStream in(test::ToBytes("abc"));
    std::uint16_t checksum = 0;
    try {
        archive.RunCoder(out, in, 3, 3, MethodId::Stored, checksum);
        FAIL() << "not cancelled";
    } catch (const ELhaOperationAborted& e) {
        EXPECT_STREQ(e.what(), "Operation cancelled");
    }
}

}  // namespace
}  // namespace velmora
