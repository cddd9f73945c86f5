// velmora-cli render: the render program, found relative to velmora-cli,
// takes over the process, so that only render loads FluidSynth and
// libsndfile and a stop signal reaches the program doing the work.
#include "cli/CommandLine.h"
#include "cli/Subcommands.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#ifndef VELMORA_RENDER_PROGRAM
#define VELMORA_RENDER_PROGRAM "../libexec/velmora/velmora-render"
#endif

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;

// Where the render program is: beside velmora-cli as the installation lays
// them out (the build folder is laid out the same way).
fs::path RenderProgram() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) throw std::runtime_error("render cannot find its program: where velmora-cli is cannot be read (" + error.message() + ")");
    return (self.parent_path() / VELMORA_RENDER_PROGRAM).lexically_normal();
}

}  // namespace

std::string_view RenderHelpText() {
    return R"(
Options of render (write each song as a WAV file: FILE.wav, FILE.midi.wav):
  the options of convert but -j (the conversion's settings shape what
  --midi plays; --clock also sets the chip's clock), and
  --midi               render the MIDI conversion through a General MIDI
                       SoundFont instead of the chip
  --soundfont FILE     the SoundFont for --midi (default: the first found of
                       /usr/share/sounds/sf2/FluidR3_GM.sf2 and the like;
                       Debian package fluid-soundfont-gm)
  --sample-rate HZ     8000 to 192000 (default 44100)
  --stereo             voice A left, B centre, C right (default: mono)
  The chip plays YM5!/YM6! songs whole: their digital drums and timer
  effects (SID voices, sync buzzer, sine SID) too.
  Ctrl-C or SIGTERM stops the WAV file in hand at once and removes it.
)";
}

int RunRenderProgram(std::span<const std::string> args, CliStreams io) {
    const fs::path program = RenderProgram();
    std::vector<char*> argv;
    std::string name = program.string();
    argv.push_back(name.data());
    std::vector<std::string> copies(args.begin(), args.end());
    for (auto& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    io.out.flush();
    io.err.flush();
    ::execv(name.c_str(), argv.data());
    const int error = errno;
    if (error == ENOENT)
        throw std::runtime_error("render needs its program " + ShownName(program) +
                                 ", which is not there (velmora is not completely installed)");
    throw std::runtime_error("render cannot start its program " + ShownName(program) + ": " + std::strerror(error));
}

}  // namespace velmora::cli
