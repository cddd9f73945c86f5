// Whether a standard stream of this process is a terminal.
#pragma once

namespace velmora::cli {

bool StandardErrorIsTerminal();

}  // namespace velmora::cli
