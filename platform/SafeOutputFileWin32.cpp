// The safe output file on Windows: a temporary file beside the target,
// moved over it with MoveFileExW once its bytes are on the disk.
#include "platform/SafeOutputFile.h"

#include "platform/FaultInjection.h"
#include "platform/IoError.h"
#include "platform/StopSignals.h"
#include "platform/SystemErrorWin32.h"

#include <windows.h>
// The fault points share these names; the wide calls are named in full here.
#undef CreateFile
#undef ReplaceFile

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <utility>

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr int MaxNameAttempts = 100;

[[noreturn]] void RaiseErrno(int error) { throw EInOutError::FromErrno(error); }
[[noreturn]] void RaiseLastError() { throw WindowsIoError(::GetLastError()); }

// A name of the target's folder that no file has, marked as Velmora's, so
// that a leftover after a power cut is easy to place. Not hidden: the
// moved file keeps the temporary file's attributes.
fs::path TemporaryNameBeside(const fs::path& target, unsigned attempt) {
    thread_local std::mt19937_64 random{std::random_device{}() ^ ::GetCurrentProcessId()};
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random() + attempt));
    return target.parent_path() / (".velmora-" + std::string(suffix) + ".tmp");
}

// Shared for deletion: a second Ctrl-C removes the file from the console
// handler's thread while it is still open here.
HANDLE OpenNew(const fs::path& name) {
    if (const int injected = InjectedFault(FaultPoint::CreateFile)) RaiseErrno(injected);
    return ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A console, printer or pipe (NUL, CON, \\.\pipe\...): there is no file to
// put in its place, so it is written directly. Any other target gets
// INVALID_HANDLE_VALUE.
HANDLE OpenDevice(const fs::path& target) {
    const HANDLE h = ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    if (::GetFileType(h) != FILE_TYPE_DISK) return h;
    ::CloseHandle(h);
    return INVALID_HANDLE_VALUE;
}

// Puts the finished file in the target's place, or raises.
void Install(const fs::path& temporary, const fs::path& target, ExistingTarget existing) {
    if (const int injected = InjectedFault(FaultPoint::ReplaceFile)) RaiseErrno(injected);
    // Without MOVEFILE_REPLACE_EXISTING a file that appeared meanwhile is
    // never replaced (ERROR_ALREADY_EXISTS).
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (existing == ExistingTarget::Replace) flags |= MOVEFILE_REPLACE_EXISTING;
    if (!::MoveFileExW(temporary.c_str(), target.c_str(), flags)) RaiseLastError();
}

}  // namespace

SafeOutputFile::SafeOutputFile(const fs::path& target, ExistingTarget existing)
    : target_(target), existing_(existing), file_(-1) {
    const DWORD attributes = ::GetFileAttributesW(target_.c_str());
    if (existing == ExistingTarget::Keep) {
        if (attributes != INVALID_FILE_ATTRIBUTES) RaiseErrno(EEXIST);
    } else if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RaiseErrno(EISDIR);
    } else if (attributes != INVALID_FILE_ATTRIBUTES || target_.native().starts_with(L"\\\\.\\")) {
        if (const HANDLE device = OpenDevice(target_); device != INVALID_HANDLE_VALUE) {
            file_ = File(reinterpret_cast<std::intptr_t>(device));
            return;
        }
    }
    for (unsigned attempt = 0;; ++attempt) {
        fs::path name = TemporaryNameBeside(target_, attempt);
        const HANDLE h = OpenNew(name);
        if (h != INVALID_HANDLE_VALUE) {
            file_ = File(reinterpret_cast<std::intptr_t>(h));
            temporary_ = std::move(name);
            signalTicket_ = RegisterTemporaryFile(Utf8Name(temporary_).c_str());
            return;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS || attempt + 1 >= MaxNameAttempts) throw WindowsIoError(error);
    }
}

void SafeOutputFile::Discard() noexcept {
    file_ = File(-1);
    if (!temporary_.empty()) ::DeleteFileW(temporary_.c_str());
    ForgetTemporaryFile(std::exchange(signalTicket_, -1));
    temporary_.clear();
}

void SafeOutputFile::Commit() {
    if (committed_) return;
    if (temporary_.empty()) {
        file_.Close();
        committed_ = true;
        return;
    }
    file_.Sync();
    file_.Close();
    Install(temporary_, target_, existing_);
    ForgetTemporaryFile(std::exchange(signalTicket_, -1));
    temporary_.clear();
    committed_ = true;
}

void ReplaceWithFinishedFile(const fs::path& target, const fs::path& finished) {
    const HANDLE h = ::CreateFileW(finished.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) RaiseLastError();
    File file(reinterpret_cast<std::intptr_t>(h));
    file.Sync();
    file.Close();
    Install(finished, target, ExistingTarget::Replace);
}

}  // namespace velmora
