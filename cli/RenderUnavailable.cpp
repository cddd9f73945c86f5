// velmora-cli render where the build has no render program: FluidSynth and
// libsndfile were not found (or the build is for Windows, which has neither).
#include "cli/CommandLine.h"
#include "cli/Subcommands.h"

#ifndef VELMORA_RENDER_MISSING
#define VELMORA_RENDER_MISSING "it needs FluidSynth and libsndfile"
#endif

namespace velmora::cli {

std::string_view RenderHelpText() {
    return "\nrender is not part of this build: " VELMORA_RENDER_MISSING ".\n";
}

int RunRenderProgram(std::span<const std::string>, CliStreams) {
    throw UsageError("render is not part of this build (" VELMORA_RENDER_MISSING ")");
}

}  // namespace velmora::cli
