// The player link on POSIX systems: a lock file for the mutex, a text file
// for the registry, a Unix-domain socket for the service.
#include "forwarder/PlayerLink.h"

#include "forwarder/PlayerNames.h"
#include "forwarder/RegistryFile.h"
#include "forwarder/RuntimeFolderPosix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace velmora::forwarder {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view RegistryRoot = "HKEY_LOCAL_MACHINE\\";
constexpr std::string_view PlayerProgram = "zedraui";

// $ZEDRA_REGISTRY, or zedra/registry.ini in the first system-wide
// configuration folder: the player's key lives under HKEY_LOCAL_MACHINE.
std::filesystem::path RegistryFilePath() {
    if (const char* file = std::getenv("ZEDRA_REGISTRY"); file != nullptr && file[0] != '\0') {
        return file;
    }
    std::string_view folders;
    if (const char* dirs = std::getenv("XDG_CONFIG_DIRS")) folders = dirs;
    auto first = folders.substr(0, folders.find(':'));
    if (!first.starts_with('/')) first = "/etc/xdg";
    return std::filesystem::path(first) / "zedra" / "registry.ini";
}

class SocketConversation final : public PlayerConversation {
public:
    explicit SocketConversation(FileDescriptor socket) : socket_(std::move(socket)) {}

    // The command's characters and a terminating 0 byte out, one
    // acknowledgement byte back.
    void Execute(std::string_view command) override {
        const auto deadline = Clock::now() + PlayerNames::ExecuteTimeout;
        std::string message(command);
        message.push_back('\0');
        std::string_view left = message;
        while (!left.empty()) {
            if (!WaitUntilReady(socket_.Get(), POLLOUT, deadline)) return;
            const auto sent = send(socket_.Get(), left.data(), left.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && errno != EAGAIN && errno != EINTR) return;
            if (sent > 0) left.remove_prefix(static_cast<std::size_t>(sent));
        }
        if (!WaitUntilReady(socket_.Get(), POLLIN, deadline)) return;
        char acknowledgement = 0;
        (void)recv(socket_.Get(), &acknowledgement, 1, MSG_DONTWAIT);
    }

private:
    FileDescriptor socket_;
};

class PosixPlayerLink final : public PlayerLink {
public:
    explicit PosixPlayerLink(std::filesystem::path runtimeFolder)
        : lockPath_(PlayerLockPath(runtimeFolder)), socketPath_(ServiceSocketPath(runtimeFolder)) {}

    bool PlayerIsRunning() override {
        const FileDescriptor lock(open(lockPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!lock) return false;
        // A shared probe: it fails only while the player holds its exclusive lock.
        return flock(lock.Get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    }

    std::optional<std::string> ReadPlayerHome() override {
        std::ifstream file(RegistryFilePath());
        if (!file) return std::nullopt;
        return ReadRegistryValue(file, std::string(RegistryRoot) + std::string(PlayerNames::RegistryKey),
                                 PlayerNames::HomeValue, PlayerNames::MaxHomeLength);
    }

    void StartPlayer(const std::string& home) override {
        const auto child = Spawn(home, home + "/" + std::string(PlayerProgram));
        if (child <= 0) return;
        const auto deadline = Clock::now() + PlayerNames::ReadyTimeout;
        while (Clock::now() < deadline) {
            if (ConnectToService(socketPath_)) return;
            // A player that ended at once will never be ready.
            if (waitpid(child, nullptr, WNOHANG) == child) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::unique_ptr<PlayerConversation> ConnectToPlayer() override {
        auto socket = ConnectToService(socketPath_);
        // Whoever else answers there is not our player, and must not learn
        // which files this user plays.
        if (!socket || PeerUser(socket.Get()) != getuid()) return nullptr;
        return std::make_unique<SocketConversation>(std::move(socket));
    }

private:
    // Starts the program in its folder with no arguments, this process's
    // environment and none of its files: 0 when it cannot be started.
    static pid_t Spawn(const std::string& folder, const std::string& program) {
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0) return 0;
        const FileDescriptor reader(report[0]);
        FileDescriptor writer(report[1]);
        const pid_t child = fork();
        if (child == 0) {
            // Only async-signal-safe calls from here on.
            setsid();
            const int nothing = open("/dev/null", O_RDWR);
            if (nothing >= 0) {
                dup2(nothing, 0);
                dup2(nothing, 1);
                dup2(nothing, 2);
            }
            if (chdir(folder.c_str()) == 0) {
                char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
                execv(program.c_str(), argv);
            }
            const int error = errno;
            (void)!write(writer.Get(), &error, sizeof error);
            _exit(127);
        }
        writer = FileDescriptor();
        if (child < 0) return 0;
        // The report pipe closes without a word when exec succeeded.
        int error = 0;
        ssize_t got;
        do {
            got = read(reader.Get(), &error, sizeof error);
        } while (got < 0 && errno == EINTR);
        if (got > 0) {
            waitpid(child, nullptr, 0);
            return 0;
        }
        return child;
    }

    std::filesystem::path lockPath_;
    std::filesystem::path socketPath_;
};

}  // namespace

std::unique_ptr<PlayerLink> OpenSystemPlayerLink() {
    return std::make_unique<PosixPlayerLink>(RuntimeFolder());
}

SlashArguments SystemSlashArguments() {
    return SlashArguments::SwitchWordsOnly;
}

}  // namespace velmora::forwarder
