/*
 * Exercises File on real files in a temporary directory. Failing calls are expected to throw
 * EInOutError with a fixed number, and a successful read is followed through seeking, a partial
 * read and the end of the file.
 */
#include "platform/File.h"
#include "platform/IoError.h"
#include "support/SongBuilder.h"

#include <gtest/gtest.h>

#include <array>

namespace velmora {
namespace {

// Gives 0 when the action throws nothing, so a missing failure shows up as a wrong number. Other
// exception types pass through.
int CodeOf(const auto& action) {
    try {
        action();
    } catch (const EInOutError& e) {
        return e.ErrorCode();
    }
    return 0;
}

TEST(File, FailuresCarryTheirCodes) {
    test::TempDir dir;
    const std::array<std::uint8_t, 3> three = {1, 2, 3};
    const auto small = dir.Write("small", three);
    std::array<std::uint8_t, 4> four{};

    EXPECT_EQ(CodeOf([&] { File::OpenRead(dir.Path() / "missing"); }), 2);
    EXPECT_EQ(CodeOf([&] { File::OpenRead(small).Read(four); }), 100) << "short read";
    EXPECT_EQ(CodeOf([&] { File::CreateNew(small); }), 17) << "exists: its own number";
    if (FileExists("/dev/full")) {
        EXPECT_EQ(CodeOf([&] { File::Create("/dev/full").Write(three); }), 101);
    }
}

TEST(File, ReadSeekAndSize) {
    test::TempDir dir;
    const std::array<std::uint8_t, 5> bytes = {10, 11, 12, 13, 14};
    File file = File::OpenRead(dir.Write("f", bytes));
    EXPECT_EQ(file.Size(), 5u);
    file.Seek(3);
    // Larger than the 2 bytes left after the seek to 3, so ReadSome must return a short count.
    std::array<std::uint8_t, 8> buffer{};
    EXPECT_EQ(file.ReadSome(buffer), 2u);
    EXPECT_EQ(buffer[0], 13);
    EXPECT_EQ(file.ReadSome(buffer), 0u) << "at the end";
    EXPECT_EQ(file.Position(), 5u);
    file.Close();
}

}  // namespace
}  // namespace velmora
