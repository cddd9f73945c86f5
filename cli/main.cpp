// velmora-cli: the conversion engine on the command line.
#include "cli/Subcommands.h"
#include "cli/Terminal.h"
#include "platform/MemoryUse.h"

#include <iostream>

int main(int argc, char** argv) {
    velmora::ReturnLargeBuffersWhenFreed();
    const velmora::cli::Utf8Terminal terminal;
    const auto args = velmora::cli::ProgramArguments(argc, argv);
    return velmora::cli::RunCli(args, {std::cout, std::cerr, velmora::cli::StandardErrorIsTerminal()});
}
