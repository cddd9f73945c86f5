// The substitute player on Windows: the named mutex and a real DDE server.
#include "forwarder/SubstitutePlayer.h"

#include "forwarder/ForwarderError.h"
#include "forwarder/PlayerNames.h"

#include <windows.h>
#include <ddeml.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora::forwarder {
namespace {

constexpr DWORD ServerFlags = APPCLASS_STANDARD | CBF_FAIL_ADVISES | CBF_FAIL_POKES | CBF_FAIL_REQUESTS |
                              CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS;

// The DDE callback has no context argument: it finds the server here.
struct DdeServer {
    DWORD instance = 0;
    HSZ service = nullptr;
    HSZ topic = nullptr;
    std::filesystem::path logFile;
};
DdeServer* server = nullptr;

HDDEDATA CALLBACK OnDdeCall(UINT type, UINT, HCONV, HSZ first, HSZ, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
    switch (type) {
    case XTYP_CONNECT:
        // first is the topic; DDEML already matched the service name.
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DdeCmpStringHandles(first, server->topic) == 0));
    case XTYP_EXECUTE: {
        const DWORD size = DdeGetData(data, nullptr, 0, 0);
        std::vector<char> bytes(size);
        DdeGetData(data, reinterpret_cast<LPBYTE>(bytes.data()), size, 0);
        std::string_view command(bytes.data(), bytes.size());
        command = command.substr(0, command.find('\0'));
        return reinterpret_cast<HDDEDATA>(
            static_cast<ULONG_PTR>(LogPlayerCommand(server->logFile, command) ? DDE_FACK : DDE_FNOTPROCESSED));
    }
    default:
        return nullptr;
    }
}

class ServiceRegistration {
public:
    explicit ServiceRegistration(const std::filesystem::path& logFile) {
        state_.logFile = std::filesystem::absolute(logFile);
        server = &state_;
        if (DdeInitializeA(&state_.instance, OnDdeCall, ServerFlags, 0) != DMLERR_NO_ERROR) {
            throw EPlayerLinkError("DdeInitialize failed");
        }
        state_.service = DdeCreateStringHandleA(state_.instance, std::string(PlayerNames::Service).c_str(), CP_WINANSI);
        state_.topic = DdeCreateStringHandleA(state_.instance, std::string(PlayerNames::Topic).c_str(), CP_WINANSI);
        if (state_.service == nullptr || state_.topic == nullptr ||
            DdeNameService(state_.instance, state_.service, nullptr, DNS_REGISTER) == nullptr) {
            Release();
            throw EPlayerLinkError("cannot register the DDE service");
        }
    }
    ServiceRegistration(const ServiceRegistration&) = delete;
    ServiceRegistration& operator=(const ServiceRegistration&) = delete;
    ~ServiceRegistration() {
        DdeNameService(state_.instance, state_.service, nullptr, DNS_UNREGISTER);
        Release();
    }

private:
    void Release() {
        if (state_.topic != nullptr) DdeFreeStringHandle(state_.instance, state_.topic);
        if (state_.service != nullptr) DdeFreeStringHandle(state_.instance, state_.service);
        DdeUninitialize(state_.instance);
        server = nullptr;
    }

    DdeServer state_;
};

}  // namespace

int RunSubstitutePlayer(const SubstitutePlayerOptions& options) {
    const std::unique_ptr<void, decltype(&CloseHandle)> mutex(
        CreateMutexA(nullptr, FALSE, std::string(PlayerNames::Mutex).c_str()), &CloseHandle);
    if (mutex == nullptr) throw EPlayerLinkError("cannot create the mutex");
    if (GetLastError() == ERROR_ALREADY_EXISTS) throw EPlayerLinkError("another player is running");
    Sleep(static_cast<DWORD>(options.readyAfter.count()));
    // Registered before the message loop starts, so that a caller's
    // WaitForInputIdle returns only once the service is up.
    const ServiceRegistration registration(options.logFile);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}

}  // namespace velmora::forwarder
