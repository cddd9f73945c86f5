// Run under Wine by tests/cli-wine.sh: holds a safe output file half
// written while the script sends Ctrl-C twice, so that the script can see
// the second one remove the temporary file.
// Usage: velmora-stop-signal-probe TARGET
#include "cli/Terminal.h"
#include "platform/File.h"
#include "platform/SafeOutputFile.h"
#include "platform/StopSignals.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Waits up to ten seconds for `done`.
template <class Condition>
bool WaitFor(Condition done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        ::Sleep(10);
    }
    return false;
}

void Say(const char* line) {
    std::puts(line);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const auto args = velmora::cli::ProgramArguments(argc, argv);
    if (args.size() != 1) return 2;
    const velmora::StopSignalScope stopSignals;
    velmora::SafeOutputFile output(velmora::PathFromUtf8(args[0]), velmora::ExistingTarget::Replace);
    output.Content().Write(std::vector<std::uint8_t>(100000, 0x5A));
    Say("writing");
    if (!WaitFor([] { return velmora::StopSignal() != 0; })) return 3;
    Say("first interrupt noted");
    // The second one ends the program in its handler.
    WaitFor([] { return false; });
    Say("still running after the second interrupt");
    return 4;
}
