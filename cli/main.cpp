// velmora-cli: the conversion engine on the command line.
#include "cli/Subcommands.h"
#include "cli/Terminal.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return velmora::cli::RunCli(args, {std::cout, std::cerr, velmora::cli::StandardErrorIsTerminal()});
}
