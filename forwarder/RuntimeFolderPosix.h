// Where zedra and the player meet on POSIX systems: the runtime folder with the player's lock and service socket.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>

namespace velmora::forwarder {

// $XDG_RUNTIME_DIR, or else a folder of this user's that only they can
// enter, created when missing. Throws EPlayerLinkError when neither can be had.
std::filesystem::path RuntimeFolder();

// The file whose exclusive lock is the player's mutex.
std::filesystem::path PlayerLockPath(const std::filesystem::path& runtimeFolder);
// The Unix-domain socket of the player's service and topic.
std::filesystem::path ServiceSocketPath(const std::filesystem::path& runtimeFolder);

// The user at the other end of a Unix-domain socket.
std::optional<uid_t> PeerUser(int socket);

// A file descriptor that closes itself.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    ~FileDescriptor();

    int Get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    int Release() noexcept;

private:
    int fd_ = -1;
};

// A connected stream socket to the service, or an empty descriptor.
FileDescriptor ConnectToService(const std::filesystem::path& socketPath);

// Waits until the descriptor is ready for the poll events or the deadline
// has passed; false on time-out or error.
bool WaitUntilReady(int fd, short events, std::chrono::steady_clock::time_point deadline);

}  // namespace velmora::forwarder
