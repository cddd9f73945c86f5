// velmora-cli render: songs as WAV files, from the chip emulator or through
// the MIDI conversion and a SoundFont. Part of the render program only.
#pragma once

#include "cli/Subcommands.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::cli {

struct RenderOptions {
    ConvertOptions convert;  // the conversion's settings, -o, -d, --force, the songs
    bool midi = false;
    bool stereo = false;
    int sampleRate = 44100;
    std::optional<std::filesystem::path> soundFont;
    // Where to look for a SoundFont when none is named; none: the usual places.
    std::optional<std::vector<std::filesystem::path>> soundFontPlaces;
};

// Raises UsageError for anything out of range or malformed.
RenderOptions ParseRenderOptions(std::span<const std::string> args);
int RenderSongs(const RenderOptions& options, CliStreams io);

// render in this process.
int RunRenderSubcommand(std::span<const std::string> args, CliStreams io);

}  // namespace velmora::cli
