// The substitute player on POSIX systems: an exclusive lock for the mutex and
// a Unix-domain socket for the service, served by one poll loop.
#include "forwarder/SubstitutePlayer.h"

#include "forwarder/ForwarderError.h"
#include "forwarder/RuntimeFolderPosix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <thread>
#include <vector>

namespace velmora::forwarder {
namespace {

using Clock = std::chrono::steady_clock;

// A command longer than this is no file name: the client is dropped.
constexpr std::size_t MaxMessageSize = 64 * 1024;
constexpr char Accepted = 1;
constexpr char Refused = 0;

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The signal handler's only way to wake the poll loop.
int endSignalWriter = -1;

extern "C" void OnEndSignal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!write(endSignalWriter, &byte, 1);
    errno = saved;
}

class EndSignals {
public:
    EndSignals() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw EPlayerLinkError(SystemError("pipe"));
        reader_ = FileDescriptor(fds[0]);
        writer_ = FileDescriptor(fds[1]);
        endSignalWriter = writer_.Get();
        struct sigaction action {};
        action.sa_handler = OnEndSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
        signal(SIGPIPE, SIG_IGN);
    }
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;
    ~EndSignals() {
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        endSignalWriter = -1;
    }

    int Reader() const { return reader_.Get(); }

private:
    FileDescriptor reader_;
    FileDescriptor writer_;
};

// The player's mutex: held from construction, the file removed on destruction.
class PlayerLock {
public:
    explicit PlayerLock(std::filesystem::path path) : path_(std::move(path)) {
        // A starting player may briefly meet a caller's shared probe.
        const auto deadline = Clock::now() + std::chrono::milliseconds(500);
        for (;;) {
            FileDescriptor fd(open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (!fd) throw EPlayerLinkError(SystemError("cannot open " + path_.string()));
            if (flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
                // A player that just ended may have removed the file we locked.
                struct stat locked {}, named {};
                if (fstat(fd.Get(), &locked) == 0 && stat(path_.c_str(), &named) == 0 &&
                    locked.st_ino == named.st_ino && locked.st_dev == named.st_dev) {
                    fd_ = std::move(fd);
                    return;
                }
                continue;
            }
            if (errno != EWOULDBLOCK) throw EPlayerLinkError(SystemError("cannot lock " + path_.string()));
            if (Clock::now() >= deadline) throw EPlayerLinkError("another player is running");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    PlayerLock(const PlayerLock&) = delete;
    PlayerLock& operator=(const PlayerLock&) = delete;
    // Removed while still held, so no one can lock the file on its way out.
    ~PlayerLock() { unlink(path_.c_str()); }

private:
    std::filesystem::path path_;
    FileDescriptor fd_;
};

class ServiceSocket {
public:
    explicit ServiceSocket(std::filesystem::path path) : path_(std::move(path)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path_.native().size() >= sizeof address.sun_path) {
            throw EPlayerLinkError("the socket path is too long: " + path_.string());
        }
        path_.native().copy(address.sun_path, path_.native().size());
        fd_ = FileDescriptor(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd_) throw EPlayerLinkError(SystemError("socket"));
        // We hold the lock, so a socket left there is from a player that died.
        unlink(path_.c_str());
        if (bind(fd_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            throw EPlayerLinkError(SystemError("cannot bind " + path_.string()));
        }
        bound_ = true;
        if (listen(fd_.Get(), 16) != 0) throw EPlayerLinkError(SystemError("listen"));
    }
    ServiceSocket(const ServiceSocket&) = delete;
    ServiceSocket& operator=(const ServiceSocket&) = delete;
    ~ServiceSocket() {
        if (bound_) unlink(path_.c_str());
    }

    int Get() const { return fd_.Get(); }

private:
    std::filesystem::path path_;
    FileDescriptor fd_;
    bool bound_ = false;
};

struct Client {
    FileDescriptor socket;
    std::string pending;
};

// Handles what a client sent; false when the client is to be dropped.
bool ServeClient(Client& client, const std::filesystem::path& logFile) {
    char buffer[4096];
    const auto got = recv(client.socket.Get(), buffer, sizeof buffer, 0);
    if (got < 0) return errno == EAGAIN || errno == EINTR;
    if (got == 0) return false;
    client.pending.append(buffer, static_cast<std::size_t>(got));
    std::size_t end;
    while ((end = client.pending.find('\0')) != std::string::npos) {
        const char answer = LogPlayerCommand(logFile, std::string_view(client.pending).substr(0, end))
                                ? Accepted
                                : Refused;
        client.pending.erase(0, end + 1);
        if (send(client.socket.Get(), &answer, 1, MSG_NOSIGNAL) != 1) return false;
    }
    return client.pending.size() <= MaxMessageSize;
}

void AcceptClient(int listener, std::list<Client>& clients) {
    FileDescriptor socket(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    // Only this user may command this user's player.
    if (socket && PeerUser(socket.Get()) == getuid()) clients.push_back({std::move(socket), {}});
}

// Waits out the delay before the player is ready; false when ended meanwhile.
bool WaitUntilReadyForInput(const EndSignals& signals, std::chrono::milliseconds delay) {
    return !WaitUntilReady(signals.Reader(), POLLIN, Clock::now() + delay);
}

}  // namespace

int RunSubstitutePlayer(const SubstitutePlayerOptions& options) {
    const auto folder = RuntimeFolder();
    const EndSignals signals;
    const PlayerLock lock(PlayerLockPath(folder));
    if (!WaitUntilReadyForInput(signals, options.readyAfter)) return 0;
    const ServiceSocket service(ServiceSocketPath(folder));

    std::list<Client> clients;
    for (;;) {
        std::vector<pollfd> watched{{signals.Reader(), POLLIN, 0}, {service.Get(), POLLIN, 0}};
        for (const auto& client : clients) watched.push_back({client.socket.Get(), POLLIN, 0});
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            throw EPlayerLinkError(SystemError("poll"));
        }
        if (watched[0].revents != 0) return 0;
        auto entry = watched.begin() + 2;
        for (auto client = clients.begin(); client != clients.end(); ++entry) {
            if (entry->revents != 0 && !ServeClient(*client, options.logFile)) {
                client = clients.erase(client);
            } else {
                ++client;
            }
        }
        if (watched[1].revents != 0) AcceptClient(service.Get(), clients);
    }
}

}  // namespace velmora::forwarder
