#include "platform/IoError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace velmora {
namespace {

TEST(IoError, MessagesByCode) {
    struct Case { int code; const char* message; };
    const Case cases[] = {
        {2, "File not found"},        {3, "Invalid filename"},
        {4, "Too many open files"},   {5, "File access denied"},
        {100, "Read beyond end of file"}, {101, "Disk full"},
        {106, "Invalid numeric input"}, {32, "I/O error 32"},
    };
    for (const auto& c : cases) {
        EInOutError e(c.code);
        EXPECT_EQ(e.ErrorCode(), c.code);
        EXPECT_STREQ(e.what(), c.message) << "code " << c.code;
    }
}

TEST(IoError, SystemErrorsMapToTheirCodes) {
    struct Case { int err; int code; const char* message; };
    const Case cases[] = {
        {ENOENT, 2, "File not found"},   {ENAMETOOLONG, 3, "Invalid filename"},
        {EMFILE, 4, "Too many open files"}, {EACCES, 5, "File access denied"},
        {ENOSPC, 101, "Disk full"},
        // EIO is errno 5, yet it is no access error: it keeps its own number.
        {EIO, EIO, "I/O error 5"},
    };
    for (const auto& c : cases) {
        const auto e = EInOutError::FromErrno(c.err);
        EXPECT_EQ(e.ErrorCode(), c.code) << c.message;
        EXPECT_STREQ(e.what(), c.message);
    }
}

}  // namespace
}  // namespace velmora
