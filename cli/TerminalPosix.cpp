#include "cli/Terminal.h"

#include <unistd.h>

namespace velmora::cli {

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace velmora::cli
