// The Convert command: where the MIDI file goes and how a song becomes one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

struct SongRegisters;
struct ConversionSettings;
class MidiWriter;
class ByteSink;

// The song's file name with its extension replaced by ".mid" (the part from
// the last "." after the last folder separator; none: ".mid" is appended).
std::string MidiOutputPath(std::string_view songFileName);

// Writes the six tracks of the loaded song to `outputPath`, replacing the
// file there only once the new one is whole. Raises SettingsError for
// settings out of range and EInOutError when a file operation fails; in
// either case the old file stays.
void ConvertSong(const SongRegisters& store, const ConversionSettings& settings,
                 MidiWriter& writer, const std::filesystem::path& outputPath);

// The same into a sink the caller opened (memory, or a file created with
// care not to replace anything); the sink is closed at the end.
void ConvertSong(const SongRegisters& store, const ConversionSettings& settings,
                 MidiWriter& writer, ByteSink& sink);

}  // namespace velmora
