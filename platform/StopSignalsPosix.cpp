#include "platform/StopSignals.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace velmora {
namespace {

// The handler may only touch lock-free atomics and fixed buffers, and call
// functions that are safe in a signal handler (unlink, raise, sigaction).
std::atomic<int> noted{0};

constexpr std::size_t MaxTemporaryFiles = 64;
constexpr std::size_t MaxNameLength = 4096;
// A name is written only in a slot its thread has taken (Filling) and read
// only once published (Ready). The handler takes a Ready slot for itself
// (Removing) before it reads the name, so no thread can free the slot and
// write another name into it meanwhile.
enum SlotState : int { Free, Filling, Ready, Removing };

struct Slot {
    std::atomic<int> state{Free};
    std::array<char, MaxNameLength> name{};
};
std::array<Slot, MaxTemporaryFiles> temporaryFiles;

static_assert(std::atomic<int>::is_always_lock_free);

void OnStopSignal(int signal) {
    int expected = 0;
    if (noted.compare_exchange_strong(expected, signal)) return;
    for (Slot& slot : temporaryFiles) {
        // A slot another stop signal holds keeps its name as well.
        int state = Ready;
        if (slot.state.compare_exchange_strong(state, Removing) || state == Removing) ::unlink(slot.name.data());
    }
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
    ::raise(signal);
}

}  // namespace

struct StopSignalScope::Saved {
    struct sigaction interrupt {};
    struct sigaction terminate {};
};

StopSignalScope::StopSignalScope() : saved_(std::make_unique<Saved>()) {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on: the run notices the signal between files.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &saved_->interrupt);
    ::sigaction(SIGTERM, &action, &saved_->terminate);
}

StopSignalScope::~StopSignalScope() {
    ::sigaction(SIGINT, &saved_->interrupt, nullptr);
    ::sigaction(SIGTERM, &saved_->terminate, nullptr);
    noted.store(0);
}

int StopSignal() { return noted.load(); }

int RegisterTemporaryFile(const char* name) noexcept {
    const std::size_t length = std::strlen(name);
    if (length >= MaxNameLength) return -1;
    for (std::size_t i = 0; i < temporaryFiles.size(); ++i) {
        Slot& slot = temporaryFiles[i];
        int expected = Free;
        if (!slot.state.compare_exchange_strong(expected, Filling)) continue;
        std::memcpy(slot.name.data(), name, length + 1);
        slot.state.store(Ready);
        return static_cast<int>(i);
    }
    return -1;
}

void ForgetTemporaryFile(int ticket) noexcept {
    if (ticket < 0 || static_cast<std::size_t>(ticket) >= temporaryFiles.size()) return;
    // A slot the handler holds stays its own: the program is ending.
    int state = Ready;
    temporaryFiles[static_cast<std::size_t>(ticket)].state.compare_exchange_strong(state, Free);
}

}  // namespace velmora
