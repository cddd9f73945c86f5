#include "platform/FileStream.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

FileStream::FileStream(const std::filesystem::path& fileName, FileOpenMode mode) {
    int flags = O_CLOEXEC;
    switch (mode) {
    case FileOpenMode::Read: flags |= O_RDONLY; break;
    case FileOpenMode::Update: flags |= O_RDWR; break;
    case FileOpenMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    do {
        handle_ = ::open(fileName.c_str(), flags, 0666);
    } while (handle_ < 0 && errno == EINTR);
    if (handle_ >= 0) {
        struct stat st {};
        // A folder opens for reading on POSIX, but it is no file to read.
        if (::fstat(handle_, &st) == 0 && !S_ISDIR(st.st_mode)) return;
        ::close(handle_);
        handle_ = -1;
    }
    if (mode == FileOpenMode::Create) throw EFCreateError(fileName.string());
    throw EFOpenError(fileName.string());
}

FileStream::~FileStream() {
    if (handle_ >= 0) ::close(handle_);
}

std::size_t FileStream::Read(std::span<std::uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(handle_, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EReadError();
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void FileStream::Write(std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(handle_, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw EWriteError();
        done += static_cast<std::size_t>(n);
    }
}

void FileStream::Seek(std::int64_t position) {
    if (::lseek(handle_, static_cast<off_t>(position), SEEK_SET) < 0) throw EReadError();
}

std::int64_t FileStream::Position() const {
    return static_cast<std::int64_t>(::lseek(handle_, 0, SEEK_CUR));
}

std::int64_t FileStream::Size() const {
    struct stat st {};
    if (::fstat(handle_, &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

void FileStream::SetDosDateTime(std::int32_t dosDateTime) {
    const auto date = static_cast<std::uint32_t>(dosDateTime) >> 16;
    const auto time = static_cast<std::uint32_t>(dosDateTime) & 0xFFFF;
    std::tm local{};
    local.tm_year = static_cast<int>((date >> 9) + 80);
    local.tm_mon = static_cast<int>(((date >> 5) & 0x0F)) - 1;
    local.tm_mday = static_cast<int>(date & 0x1F);
    local.tm_hour = static_cast<int>(time >> 11);
    local.tm_min = static_cast<int>((time >> 5) & 0x3F);
    local.tm_sec = static_cast<int>((time & 0x1F) * 2);
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1)) return;
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    (void)::futimens(handle_, times);
}

}  // namespace velmora
