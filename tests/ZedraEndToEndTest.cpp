// zedra and the substitute player zedraui, run as programs in a temporary
// runtime folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

constexpr uid_t Nobody = 65534;
constexpr const char* RegistryHead = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Holbrack\\ZedraPlayer2\\Server]\n";

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "<none>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

sockaddr_un SocketAddress(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.native().copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

int Connect(const fs::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = SocketAddress(path);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    return -1;
}

// Runs a program in a folder and returns its exit status; what it prints
// goes to the output file when one is named.
int RunProgram(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& folder,
               const fs::path& output = {}) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (!output.empty()) {
            const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
        }
        if (chdir(folder.c_str()) == 0) execv(program.c_str(), argv.data());
        _exit(126);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ZedraEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        // Players that zedra starts outlive it; they become ours to end.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        std::string pattern = (fs::path(testing::TempDir()) / "zedra-e2e-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        runtime_ = root_ / "run";
        home_ = root_ / "home";
        here_ = root_ / "here";
        fs::create_directories(home_);
        fs::create_directories(here_);
        mkdir(runtime_.c_str(), 0700);
        fs::create_symlink(ZEDRAUI_PROGRAM, home_ / "zedraui");
        for (const char* name : {"XDG_RUNTIME_DIR", "ZEDRA_REGISTRY", "ZEDRAUI_READY_MS", "TMPDIR"}) {
            if (const char* value = std::getenv(name)) savedEnvironment_[name] = value;
            unsetenv(name);
        }
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        setenv("ZEDRA_REGISTRY", (root_ / "registry.ini").c_str(), 1);
    }

    void TearDown() override {
        EndPlayer();
        for (const char* name : {"XDG_RUNTIME_DIR", "ZEDRA_REGISTRY", "ZEDRAUI_READY_MS", "TMPDIR"}) {
            unsetenv(name);
        }
        for (const auto& [name, value] : savedEnvironment_) setenv(name.c_str(), value.c_str(), 1);
        fs::remove_all(root_);
    }

    void WriteRegistry(const fs::path& home) const {
        std::ofstream(root_ / "registry.ini") << RegistryHead << "DefaultHome = " << home.string() << "\n";
    }

    // zedra never prints anything, whatever happens.
    int Zedra(const std::vector<std::string>& arguments) const {
        const auto output = root_ / "zedra output";
        const int status = RunProgram(ZEDRA_PROGRAM, arguments, here_, output);
        EXPECT_EQ(ReadFile(output), "");
        return status;
    }

    fs::path SocketPath() const { return runtime_ / "ZedraUI.system"; }
    fs::path LockPath() const { return runtime_ / "ZedraControlIM.lock"; }
    std::string Log() const { return ReadFile(home_ / "zedraui.log"); }

    bool LockHeld() const {
        const int fd = open(LockPath().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0;
        close(fd);
        return held;
    }

    // The pid of the player serving the socket, waiting for a player that
    // holds its lock but is not ready yet.
    std::optional<pid_t> ServingPlayer() const {
        const auto deadline = Clock::now() + 5s;
        do {
            if (const int fd = Connect(SocketPath()); fd >= 0) {
                ucred credentials{};
                socklen_t size = sizeof credentials;
                getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size);
                close(fd);
                return credentials.pid;
            }
            std::this_thread::sleep_for(10ms);
        } while (LockHeld() && Clock::now() < deadline);
        return std::nullopt;
    }

    // Started as a user would, in the player's folder.
    pid_t StartPlayer() const {
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(home_.c_str()) == 0) execl(ZEDRAUI_PROGRAM, ZEDRAUI_PROGRAM, "--ready-after", "0", nullptr);
            _exit(126);
        }
        const auto deadline = Clock::now() + 5s;
        while (!fs::exists(SocketPath()) && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
        return child;
    }

    void EndPlayer() const {
        if (const auto pid = ServingPlayer()) {
            kill(*pid, SIGTERM);
            waitpid(*pid, nullptr, 0);
        }
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }

    fs::path root_, runtime_, home_, here_;
    std::map<std::string, std::string> savedEnvironment_;
};

TEST_F(ZedraEndToEnd, StartsThePlayerWhenNeededAndSendsTheCommands) {
    struct Case {
        const char* name;
        bool registry;
        std::vector<std::string> arguments;
        const char* log;
        bool started;
    };
    const Case cases[] = {
        {"started from the registry, -l sends both", true, {"-l", "a.mod", "b.mod"},
         "[load(\"a.mod\")]\n[load(\"b.mod\")]\n", true},
        {"play sends only the first", true, {"a.mod", "b.mod"}, "[play(\"a.mod\")]\n", true},
        {"the last switch wins", true, {"-e", "a.mod", "-p", "b.mod"}, "[play(\"a.mod\")]\n", true},
        {"names as typed, absolute ones too", true, {"/LOAD", "../x y.mod", "/music/b.mod"},
         "[load(\"../x y.mod\")]\n[load(\"/music/b.mod\")]\n", true},
        {"a quoted name is not sent", true, {"-l", "x\")][play(\"y.mod", "c.mod"}, "[load(\"c.mod\")]\n", true},
        {"no arguments: started, nothing sent", true, {}, "<none>", true},
        {"registry missing: nothing started, commands lost", false, {"-l", "a.mod"}, "<none>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(root_ / "registry.ini");
        fs::remove(home_ / "zedraui.log");
        if (c.registry) WriteRegistry(home_);
        EXPECT_EQ(Zedra(c.arguments), 0);
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(LockHeld(), c.started);
        EndPlayer();
    }
}

TEST_F(ZedraEndToEnd, ARunningPlayerGetsTheCommandsAndTheRegistryIsNotRead) {
    // Were the registry read, this stand-in would leave a mark.
    const auto decoy = root_ / "decoy";
    fs::create_directories(decoy);
    std::ofstream(decoy / "zedraui") << "#!/bin/sh\ntouch " << (root_ / "started").string() << "\n";
    fs::permissions(decoy / "zedraui", fs::perms::owner_all);
    WriteRegistry(decoy);

    StartPlayer();
    EXPECT_EQ(Zedra({"-e", "a.mod", "b.mod"}), 0);
    EXPECT_EQ(Log(), "[enqueue(\"a.mod\")]\n[enqueue(\"b.mod\")]\n");
    EXPECT_FALSE(fs::exists(root_ / "started"));
}

TEST_F(ZedraEndToEnd, APlayerThatCannotStartIsNotWaitedFor) {
    WriteRegistry(root_ / "no player here");
    const auto start = Clock::now();
    EXPECT_EQ(Zedra({"a.mod"}), 0);
    EXPECT_LT(Clock::now() - start, 900ms);
    EXPECT_FALSE(LockHeld());
}

TEST_F(ZedraEndToEnd, APlayerNotReadyInTimeMissesTheCommands) {
    WriteRegistry(home_);
    setenv("ZEDRAUI_READY_MS", "2500", 1);
    const auto start = Clock::now();
    EXPECT_EQ(Zedra({"-l", "a.mod"}), 0);
    EXPECT_GE(Clock::now() - start, 1000ms);
    EXPECT_TRUE(LockHeld());
    ASSERT_TRUE(ServingPlayer());
    EXPECT_EQ(Log(), "<none>");
}

TEST_F(ZedraEndToEnd, AnEndedPlayerRemovesItsSocketAndLock) {
    const pid_t player = StartPlayer();
    ASSERT_TRUE(fs::exists(SocketPath()));
    EXPECT_TRUE(LockHeld());
    kill(player, SIGTERM);
    int status = 0;
    waitpid(player, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(fs::exists(SocketPath()));
    EXPECT_FALSE(fs::exists(LockPath()));
}

TEST_F(ZedraEndToEnd, ASecondPlayerDoesNotStart) {
    StartPlayer();
    EXPECT_EQ(RunProgram(ZEDRAUI_PROGRAM, {"--ready-after", "0"}, home_), 1);
    EXPECT_TRUE(LockHeld());
    EXPECT_TRUE(fs::exists(SocketPath()));
}

TEST_F(ZedraEndToEnd, ATransactionThatTimesOutDoesNotStopTheNext) {
    // A service that leaves the first command unanswered.
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = SocketAddress(SocketPath());
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    listen(listener, 1);
    std::string received;
    std::thread service([&] {
        const int client = accept(listener, nullptr, nullptr);
        char buffer[256];
        ssize_t got;
        int messages = 0;
        while ((got = read(client, buffer, sizeof buffer)) > 0) {
            received.append(buffer, static_cast<std::size_t>(got));
            for (ssize_t i = 0; i < got; ++i) {
                if (buffer[i] == '\0' && ++messages > 1) (void)!write(client, "\1", 1);
            }
        }
        close(client);
    });
    const auto start = Clock::now();
    EXPECT_EQ(Zedra({"-l", "a.mod", "b.mod"}), 0);
    const auto took = Clock::now() - start;
    service.join();
    close(listener);
    EXPECT_EQ(received, "[load(\"a.mod\")]\0[load(\"b.mod\")]\0"s);
    EXPECT_GE(took, 2900ms);
    EXPECT_LT(took, 4500ms);
}

// Runs a function as the user nobody in a child process; its exit status.
template <typename Body>
int AsNobody(Body body) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(Nobody) != 0 || setuid(Nobody) != 0) _exit(125);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ZedraEndToEnd, ThePlayerIgnoresAnotherUsersCommands) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    StartPlayer();
    // Open the way that the folders' permissions would bar.
    chmod(root_.c_str(), 0711);
    chmod(runtime_.c_str(), 0711);
    chmod(SocketPath().c_str(), 0777);
    const int outcome = AsNobody([&] {
        const int fd = Connect(SocketPath());
        if (fd < 0) return 2;
        const char command[] = "[play(\"a.mod\")]";
        (void)send(fd, command, sizeof command, MSG_NOSIGNAL);
        char answer = 0;
        return recv(fd, &answer, 1, 0) == 1 ? 1 : 0;
    });
    EXPECT_EQ(outcome, 0) << "1: acknowledged, 2: could not connect";
    EXPECT_EQ(Log(), "<none>");
}

TEST_F(ZedraEndToEnd, ZedraTellsAnotherUsersServiceNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    chmod(root_.c_str(), 0711);
    chmod(runtime_.c_str(), 0777);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t impostor = fork();
    if (impostor == 0) {
        if (setgid(Nobody) != 0 || setuid(Nobody) != 0) _exit(125);
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        const auto address = SocketAddress(SocketPath());
        if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) _exit(124);
        chmod(SocketPath().c_str(), 0777);
        listen(listener, 1);
        (void)!write(ready[1], "r", 1);
        pollfd entry{listener, POLLIN, 0};
        if (poll(&entry, 1, 5000) != 1) _exit(123);
        const int client = accept(listener, nullptr, nullptr);
        char buffer[256];
        const auto got = read(client, buffer, sizeof buffer);
        _exit(got > 0 ? 1 : 0);
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    EXPECT_EQ(Zedra({"-l", "a.mod"}), 0);
    int status = 0;
    waitpid(impostor, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a command reached it, 12x: set-up failed";
}

TEST_F(ZedraEndToEnd, WithoutXdgRuntimeDirAPrivateFolderIsMadeAndChecked) {
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", root_.c_str(), 1);
    const auto folder = root_ / ("zedra-" + std::to_string(getuid()));

    EXPECT_EQ(Zedra({"a.mod"}), 0);
    struct stat info {};
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A folder that others can enter, or a link to one, is refused.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(Zedra({"a.mod"}), 1);
    EXPECT_EQ(RunProgram(ZEDRAUI_PROGRAM, {}, home_), 1);
    fs::remove(folder);
    fs::create_directories(root_ / "elsewhere");
    chmod((root_ / "elsewhere").c_str(), 0700);
    fs::create_directory_symlink(root_ / "elsewhere", folder);
    EXPECT_EQ(Zedra({"a.mod"}), 1);
}

}  // namespace
