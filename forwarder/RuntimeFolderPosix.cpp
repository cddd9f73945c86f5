/*
 * Chooses the folder where zedra and the player meet, derives the lock and socket paths from it,
 * and supplies the descriptor, connection and waiting helpers. Both processes need the same
 * environment settings, or they look in different folders and miss each other. A folder that
 * cannot be had throws, while the socket helpers report failure through their return values.
 */
#include "forwarder/RuntimeFolderPosix.h"

#include "forwarder/ForwarderError.h"
#include "forwarder/PlayerNames.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace velmora::forwarder {
namespace {

std::filesystem::path AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // A relative path counts as unset, since it would depend on each process's working folder.
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

// Anyone who could enter the folder could pose as the player or take its lock.
std::filesystem::path PrivateFolder() {
    auto base = AbsoluteFromEnvironment("TMPDIR");
    if (base.empty()) base = "/tmp";
    const auto folder = base / ("zedra-" + std::to_string(getuid()));
    // An existing folder is accepted at this point because the checks below apply to it as well.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw EPlayerLinkError("cannot create " + folder.string() + ": " + std::strerror(errno));
    }
    struct stat info {};
    // lstat does not follow symbolic links, so a link under this name fails the folder test. The
    // mask covers group and others: mode 0700 passes, 0750 leaves 050 and throws.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0) {
        throw EPlayerLinkError(folder.string() + " is not a folder that only this user can enter");
    }
    return folder;
}

}  // namespace

std::filesystem::path RuntimeFolder() {
    auto folder = AbsoluteFromEnvironment("XDG_RUNTIME_DIR");
    return folder.empty() ? PrivateFolder() : folder;
}

std::filesystem::path PlayerLockPath(const std::filesystem::path& runtimeFolder) {
    return runtimeFolder / (std::string(PlayerNames::Mutex) + ".lock");
}

std::filesystem::path ServiceSocketPath(const std::filesystem::path& runtimeFolder) {
    // With /run/user/1000 this gives /run/user/1000/ZedraUI.system.
    return runtimeFolder /
           (std::string(PlayerNames::Service) + "." + std::string(PlayerNames::Topic));
}

std::optional<uid_t> PeerUser(int socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // An empty result compares unequal to any user id, so a comparison with getuid() then fails.
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
    return credentials.uid;
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        // The previous descriptor moves into old, which closes it at the end of this block; other
        // is left at -1, so nothing is closed twice.
        FileDescriptor old(std::exchange(fd_, other.Release()));
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
}

int FileDescriptor::Release() noexcept {
    return std::exchange(fd_, -1);
}

FileDescriptor ConnectToService(const std::filesystem::path& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto& name = socketPath.native();
    // The name must leave room for the 0 byte that the zeroed address provides; a longer one is
    // refused, not cut to a different path.
    if (name.size() >= sizeof address.sun_path) return {};
    name.copy(address.sun_path, name.size());

    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return {};
    if (connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return {};
    }
    return socket;
}

bool WaitUntilReady(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    for (;;) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left.count() < 0) return false;
        pollfd entry{fd, events, 0};
        // The cast above drops fractions, so one is added: 2.7 ms left polls for 3. Without it the
        // last part of a millisecond would poll with 0 and time out early.
        const int ready = poll(&entry, 1, static_cast<int>(left.count()) + 1);
        if (ready > 0) return true;  // the next read or write tells errors apart
        if (ready == 0) return false;
        // After an interruption the remaining time is worked out afresh, so signals do not prolong
        // the wait.
        if (errno != EINTR) return false;
    }
}

}  // namespace velmora::forwarder
