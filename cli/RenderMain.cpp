// velmora-render: velmora-cli's render, in a program of its own because it
// alone needs the audio libraries; velmora-cli hands it its command line.
#include "cli/RenderSubcommand.h"
#include "cli/Subcommands.h"
#include "cli/Terminal.h"

#include <iostream>

int main(int argc, char** argv) {
    const velmora::cli::Utf8Terminal terminal;
    auto args = velmora::cli::ProgramArguments(argc, argv);
    args.insert(args.begin(), "render");
    return velmora::cli::RunCli(args, {std::cout, std::cerr, velmora::cli::StandardErrorIsTerminal()},
                                velmora::cli::RunRenderSubcommand);
}
