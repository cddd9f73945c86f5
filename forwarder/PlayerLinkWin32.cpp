// The player link on Windows: the named mutex, the registry, CreateProcess
// and the DDE client functions.
#include "forwarder/PlayerLink.h"

#include "forwarder/PlayerNames.h"

#include <windows.h>
#include <ddeml.h>

#include <memory>
#include <utility>

namespace velmora::forwarder {
namespace {

// Starts with a backslash because StartPlayer appends it directly to the folder.
constexpr std::string_view PlayerProgram = "\\zedraui.exe";

// A client only: no server transactions, no connect confirmations.
constexpr DWORD ClientFlags = APPCMD_CLIENTONLY | CBF_FAIL_ALLSVRXACTIONS | CBF_SKIP_CONNECT_CONFIRMS;
// Stops the build if a change to the flags alters the combined value.
static_assert(ClientFlags == 0x7F010);

// A 32-bit player's installation keeps its key in the 32-bit view of the
// registry; a 32-bit program reads that view anyway.
constexpr REGSAM RegistryView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : 0;

// DdeInitializeA needs a callback even from a pure client; null tells it that nothing was handled.
HDDEDATA CALLBACK IgnoreDdeCall(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
    return nullptr;
}

using HandleCloser = std::unique_ptr<void, decltype(&CloseHandle)>;

// The DDE instance, its two string handles and the conversation, released
// in the reverse order on every path.
class DdeConversation final : public PlayerConversation {
public:
    // A step that fails leaves its member, and those that depend on it, at zero. The destructor
    // reads from this what to release, and Connected whether the whole chain succeeded.
    DdeConversation() {
        if (DdeInitializeA(&instance_, IgnoreDdeCall, ClientFlags, 0) != DMLERR_NO_ERROR) {
            instance_ = 0;
            return;
        }
        // The temporary string supplies the terminating 0 byte that a string_view does not
        // promise, and lives until the call returns.
        service_ = DdeCreateStringHandleA(instance_, std::string(PlayerNames::Service).c_str(), CP_WINANSI);
        topic_ = DdeCreateStringHandleA(instance_, std::string(PlayerNames::Topic).c_str(), CP_WINANSI);
        if (service_ != nullptr && topic_ != nullptr) {
            conversation_ = DdeConnect(instance_, service_, topic_, nullptr);
        }
    }
    // A copy would release the same handles a second time.
    DdeConversation(const DdeConversation&) = delete;
    DdeConversation& operator=(const DdeConversation&) = delete;
    // The conversation and the string handles belong to the instance, so the instance goes last.
    // DDEML ties an instance to the thread that initialised it, so this object must be used and
    // destroyed on the thread that made it.
    ~DdeConversation() override {
        if (conversation_ != nullptr) DdeDisconnect(conversation_);
        if (topic_ != nullptr) DdeFreeStringHandle(instance_, topic_);
        if (service_ != nullptr) DdeFreeStringHandle(instance_, service_);
        if (instance_ != 0) DdeUninitialize(instance_);
    }

    bool Connected() const { return conversation_ != nullptr; }

    void Execute(std::string_view command) override {
        // The command's characters and the terminating 0 byte.
        std::string data(command);
        (void)DdeClientTransaction(reinterpret_cast<LPBYTE>(data.data()), static_cast<DWORD>(data.size() + 1),
                                   conversation_, nullptr, 0, XTYP_EXECUTE,
                                   static_cast<DWORD>(PlayerNames::ExecuteTimeout.count()), nullptr);
    }

private:
    DWORD instance_ = 0;
    HSZ service_ = nullptr;
    HSZ topic_ = nullptr;
    HCONV conversation_ = nullptr;
};

class Win32PlayerLink final : public PlayerLink {
public:
    bool PlayerIsRunning() override {
        // Opening, unlike creating, cannot bring the mutex into being, so the probe does not
        // produce the state it tests for.
        const HANDLE mutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, std::string(PlayerNames::Mutex).c_str());
        // Closed on return, since a handle kept open would keep the mutex alive after the player
        // has ended. A null handle is not passed to CloseHandle.
        const HandleCloser closer(mutex, &CloseHandle);
        return mutex != nullptr;
    }

    std::optional<std::string> ReadPlayerHome() override {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, std::string(PlayerNames::RegistryKey).c_str(), 0,
                          KEY_QUERY_VALUE | RegistryView, &key) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        // One byte more than the longest folder name, for its 0 byte: 259 characters fill 260
        // bytes. A larger value makes the query fail, which gives null below.
        char buffer[PlayerNames::MaxHomeLength + 1] = {};
        DWORD size = sizeof buffer;
        DWORD type = 0;
        const LONG result = RegQueryValueExA(key, std::string(PlayerNames::HomeValue).c_str(), nullptr, &type,
                                             reinterpret_cast<LPBYTE>(buffer), &size);
        // Closed before the result is examined, so the early returns below need no clean-up.
        RegCloseKey(key);
        if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
        // A stored string need not end in a 0 byte: take no more than was read.
        std::string home(buffer, size);
        // The size read usually counts the terminator: "C:\Z" arrives as 5 bytes and is cut to 4
        // characters.
        if (const auto end = home.find('\0'); end != std::string::npos) home.resize(end);
        // Catches a value of 260 bytes without a 0 byte, which fits the buffer but exceeds the
        // limit.
        if (home.size() > PlayerNames::MaxHomeLength) return std::nullopt;
        return home;
    }

    void StartPlayer(const std::string& home) override {
        const std::string program = home + std::string(PlayerProgram);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // The full path is given as the application name with no command line, so spaces in it
        // need no quotes and no folders are searched. The player inherits no handles and starts
        // with home as its working folder.
        if (!CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, home.c_str(),
                            &startup, &process)) {
            return;
        }
        // Closing these handles does not end the player; it only gives up this process's hold on
        // it.
        const HandleCloser processCloser(process.hProcess, &CloseHandle);
        const HandleCloser threadCloser(process.hThread, &CloseHandle);
        // The result is dropped: ConnectToPlayer finds out separately whether the service answers.
        WaitForInputIdle(process.hProcess, static_cast<DWORD>(PlayerNames::ReadyTimeout.count()));
    }

    std::unique_ptr<PlayerConversation> ConnectToPlayer() override {
        auto conversation = std::make_unique<DdeConversation>();
        // Returning here destroys the object, which releases whatever the constructor did obtain.
        if (!conversation->Connected()) return nullptr;
        return conversation;
    }
};

}  // namespace

std::unique_ptr<PlayerLink> OpenSystemPlayerLink() {
    return std::make_unique<Win32PlayerLink>();
}

SlashArguments SystemSlashArguments() {
    return SlashArguments::AreSwitches;
}

}  // namespace velmora::forwarder
