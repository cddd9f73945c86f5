// Runs velmora-cli in-process and keeps its exit status and both outputs.
#pragma once

#include "cli/Subcommands.h"

#include <sstream>
#include <string>
#include <vector>

namespace velmora::test {

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

inline CliResult RunCliWith(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = cli::RunCli(args, {out, err, false});
    return {status, out.str(), err.str()};
}

}  // namespace velmora::test
