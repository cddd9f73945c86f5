// zedra: hands the file names on its command line to the music player, starting it when needed.
#include "forwarder/ForwardFiles.h"
#include "forwarder/ForwarderError.h"

#include <span>

int main(int argc, char** argv) {
    using namespace velmora::forwarder;
    // Prints nothing: a failure to set up the platform layer is told by the exit status alone.
    std::unique_ptr<PlayerLink> link;
    try {
        link = OpenSystemPlayerLink();
    } catch (const EPlayerLinkError&) {
        return 1;
    }
    const std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
    ForwardFiles(ReadCommandLine(arguments, SystemSlashArguments()), *link);
    return 0;
}
