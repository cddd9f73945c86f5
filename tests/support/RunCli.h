// Runs velmora-cli in-process and keeps its exit status and both outputs.
#pragma once

#include "cli/Subcommands.h"

#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::test {

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

// Tests that render link the render program's library and pass its
// RunRenderSubcommand; elsewhere render fails rather than leave the test
// for the render program.
inline int RenderNotLinked(std::span<const std::string>, cli::CliStreams) {
    throw std::logic_error("render is not linked into this test");
}

inline CliResult RunCliWith(const std::vector<std::string>& args, cli::SubcommandFunction render = RenderNotLinked) {
    std::ostringstream out, err;
    const int status = cli::RunCli(args, {out, err, false}, render);
    return {status, out.str(), err.str()};
}

}  // namespace velmora::test
