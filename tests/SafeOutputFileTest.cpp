#include "platform/FaultInjection.h"
#include "platform/IoError.h"
#include "platform/SafeOutputFile.h"
#include "platform/StopSignals.h"
#include "support/SongBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const Bytes OldBytes = {'o', 'l', 'd'};
const Bytes NewBytes(100'000, 0x5A);

unsigned ModeOf(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return st.st_mode & 07777;
}

// The names in the folder: a temporary file left behind shows up here.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void WriteWhole(const fs::path& target, ExistingTarget existing, const Bytes& bytes = NewBytes) {
    SafeOutputFile output(target, existing);
    // In two pieces with a patch in between, as the MIDI writer does.
    output.Content().Write(std::span(bytes).first(bytes.size() / 2));
    output.Content().Seek(0);
    output.Content().Write(std::span(bytes).first(1));
    output.Content().Seek(bytes.size() / 2);
    output.Content().Write(std::span(bytes).subspan(bytes.size() / 2));
    output.Commit();
}

int CodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EInOutError& e) {
        return e.ErrorCode();
    }
    return 0;
}

class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskScope() { ::umask(old_); }

private:
    mode_t old_;
};

TEST(SafeOutputFile, NewFileGetsTheModeTheUmaskLeaves) {
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        const UmaskScope scope(mask);
        test::TempDir dir;
        WriteWhole(dir.Path() / "new.mid", ExistingTarget::Keep);
        EXPECT_EQ(test::ReadAll(dir.Path() / "new.mid"), NewBytes);
        EXPECT_EQ(ModeOf(dir.Path() / "new.mid"), 0666u & ~mask) << std::oct << mask;
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"new.mid"});
    }
}

TEST(SafeOutputFile, ReplacedFileKeepsItsModeAndALinkIsWrittenThrough) {
    test::TempDir dir;
    const auto real = dir.Write("real.mid", OldBytes);
    fs::permissions(real, fs::perms(0640));
    fs::create_directory(dir.Path() / "links");
    fs::create_symlink("../real.mid", dir.Path() / "links" / "link.mid");

    WriteWhole(dir.Path() / "links" / "link.mid", ExistingTarget::Replace);
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "links" / "link.mid")) << "the link stays a link";
    EXPECT_EQ(test::ReadAll(real), NewBytes);
    EXPECT_EQ(ModeOf(real), 0640u);
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"links", "real.mid"}));
    EXPECT_EQ(Names(dir.Path() / "links"), std::vector<std::string>{"link.mid"});

    // A link to nothing yet makes the file it names.
    fs::create_symlink("made.mid", dir.Path() / "dangling.mid");
    WriteWhole(dir.Path() / "dangling.mid", ExistingTarget::Replace);
    EXPECT_EQ(test::ReadAll(dir.Path() / "made.mid"), NewBytes);
}

// Every way writing can fail: the old file stays byte for byte and no
// temporary file is left beside it.
TEST(SafeOutputFile, AFailureLeavesTheOldFileAndNoTemporaryFile) {
    struct Case {
        const char* name;
        FaultPoint point;
        int error;
        std::uint64_t allowance;
        int code;
    };
    const Case cases[] = {
        {"folder not writable", FaultPoint::CreateFile, EACCES, 0, IoCode::AccessDenied},
        {"disk full at once", FaultPoint::WriteFile, ENOSPC, 0, IoCode::DiskFull},
        {"disk full part way", FaultPoint::WriteFile, ENOSPC, 65'536, IoCode::DiskFull},
        {"write denied part way", FaultPoint::WriteFile, EACCES, 1'000, IoCode::AccessDenied},
        {"bytes not durable", FaultPoint::SyncFile, EIO, 0, EIO},
        {"rename refused", FaultPoint::ReplaceFile, EACCES, 0, IoCode::AccessDenied},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const auto target = dir.Write("song.mid", OldBytes);
        {
            const ScopedFault fault(c.point, c.error, c.allowance);
            EXPECT_EQ(CodeOf([&] { WriteWhole(target, ExistingTarget::Replace); }), c.code) << c.name;
        }
        EXPECT_EQ(test::ReadAll(target), OldBytes) << c.name;
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"song.mid"}) << c.name;
    }
}

TEST(SafeOutputFile, ReadOnlyFileIsNotReplaced) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    test::TempDir dir;
    const auto target = dir.Write("song.mid", OldBytes);
    fs::permissions(target, fs::perms(0444));
    EXPECT_EQ(CodeOf([&] { WriteWhole(target, ExistingTarget::Replace); }), IoCode::AccessDenied);
    EXPECT_EQ(test::ReadAll(target), OldBytes);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"song.mid"});
}

TEST(SafeOutputFile, UnfinishedOutputNeverReachesTheTarget) {
    test::TempDir dir;
    const auto target = dir.Write("song.mid", OldBytes);
    {
        SafeOutputFile output(target, ExistingTarget::Replace);
        output.Content().Write(NewBytes);
    }
    EXPECT_EQ(test::ReadAll(target), OldBytes);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"song.mid"});
}

TEST(SafeOutputFile, KeptTargetsAreNeverReplaced) {
    test::TempDir dir;
    const auto target = dir.Write("song.mid", OldBytes);
    EXPECT_EQ(CodeOf([&] { SafeOutputFile(target, ExistingTarget::Keep); }), EEXIST);
    fs::create_symlink("nothing.mid", dir.Path() / "dangling.mid");
    EXPECT_EQ(CodeOf([&] { SafeOutputFile(dir.Path() / "dangling.mid", ExistingTarget::Keep); }), EEXIST);

    // A file that appears while the output is written wins.
    const auto late = dir.Path() / "late.mid";
    EXPECT_EQ(CodeOf([&] {
                  SafeOutputFile output(late, ExistingTarget::Keep);
                  output.Content().Write(NewBytes);
                  dir.Write("late.mid", OldBytes);
                  output.Commit();
              }),
              EEXIST);
    EXPECT_EQ(test::ReadAll(late), OldBytes);
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"dangling.mid", "late.mid", "song.mid"}));
}

TEST(SafeOutputFile, FoldersAreRefusedAndDevicesWrittenDirectly) {
    test::TempDir dir;
    fs::create_directory(dir.Path() / "folder.mid");
    EXPECT_EQ(CodeOf([&] { SafeOutputFile(dir.Path() / "folder.mid", ExistingTarget::Replace); }),
              IoCode::AccessDenied);
    EXPECT_EQ(CodeOf([&] { SafeOutputFile(dir.Path() / "missing" / "a.mid", ExistingTarget::Replace); }),
              IoCode::FileNotFound);
    if (fs::exists("/dev/null")) {
        EXPECT_EQ(CodeOf([] { WriteWhole("/dev/null", ExistingTarget::Replace, OldBytes); }), 0);
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
    }
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(CodeOf([] { WriteWhole("/dev/full", ExistingTarget::Replace, OldBytes); }), IoCode::DiskFull);
    }
}

// The first stop signal is only noted; the second ends the program at once
// and takes the temporary files of the outputs in hand with it.
TEST(SafeOutputFileDeathTest, SecondStopSignalRemovesTheTemporaryFile) {
    // Forked, so that the child writes into this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    test::TempDir dir;
    const auto target = dir.Write("song.mid", OldBytes);
    EXPECT_EXIT(
        {
            const StopSignalScope caught;
            SafeOutputFile output(target, ExistingTarget::Replace);
            output.Content().Write(NewBytes);
            std::raise(SIGTERM);
            if (StopSignal() != SIGTERM) std::_Exit(1);
            std::raise(SIGTERM);
            std::_Exit(2);
        },
        testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(test::ReadAll(target), OldBytes);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"song.mid"});
}

// Other threads keep registering and forgetting temporary files while the
// second signal removes them: the handler reads only names published
// whole. The two names differ near both ends; a name read while being
// rewritten would be the one of a file that must stay (a/.../b, b/.../a).
TEST(SafeOutputFileDeathTest, SecondStopSignalReadsOnlyWholeNames) {
    GTEST_FLAG_SET(death_test_style, "fast");
    test::TempDir dir;
    std::string padding;
    while (padding.size() < 3000) padding += "./";
    const auto name = [&](char folder, char file) {
        return (dir.Path() / std::string(1, folder) / padding / std::string(1, file)).string();
    };
    for (char folder : {'a', 'b'}) {
        fs::create_directory(dir.Path() / std::string(1, folder));
        for (char file : {'a', 'b'}) std::ofstream(name(folder, file)) << "old";
    }
    const std::string names[] = {name('a', 'a'), name('b', 'b')};
    const auto stopWhileOthersRegister = [&] {
        const StopSignalScope caught;
        std::atomic<int> started = 0;
        for (int t = 0; t < 2; ++t) {
            std::thread([&, t] {
                ++started;
                // Each name stays registered for a moment, as a file's is.
                for (unsigned i = t;; ++i) {
                    const int ticket = RegisterTemporaryFile(names[i % 2].c_str());
                    for (int wait = 0; wait < 20; ++wait) started.load();
                    ForgetTemporaryFile(ticket);
                }
            }).detach();
        }
        while (started < 2) std::this_thread::yield();
        std::raise(SIGTERM);
        std::raise(SIGTERM);
        std::_Exit(2);
    };
    // Each run gives the handler one chance to meet a name being rewritten.
    for (int run = 0; run < 100 && !HasFailure(); ++run) {
        EXPECT_EXIT(stopWhileOthersRegister(), testing::KilledBySignal(SIGTERM), "");
        EXPECT_TRUE(fs::exists(name('a', 'b'))) << "a half-written name was removed, run " << run;
        EXPECT_TRUE(fs::exists(name('b', 'a'))) << "a half-written name was removed, run " << run;
        for (const auto& whole : names) std::ofstream(whole) << "old";
    }
}

}  // namespace
}  // namespace velmora
