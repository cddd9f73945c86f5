#include "engine/ConvertCommand.h"

#include "convert/ConversionSettings.h"
#include "convert/NoteModelBuilder.h"
#include "midi/FileSink.h"
#include "midi/MidiWriter.h"
#include "midi/NoteModelWriter.h"
#include "platform/File.h"
#include "platform/SafeOutputFile.h"
#include "song/SongRegisters.h"

namespace velmora {
namespace {

// Where the file name proper starts: behind the last folder separator.
std::size_t NameStart(std::string_view path) {
    const std::size_t separator = path.find_last_of(FolderSeparators());
    return separator == std::string_view::npos ? 0 : separator + 1;
}

}  // namespace

std::string MidiOutputPath(std::string_view songFileName) {
    const std::size_t dot = songFileName.rfind('.');
    const bool hasExtension = dot != std::string_view::npos && dot >= NameStart(songFileName);
    return std::string(songFileName.substr(0, hasExtension ? dot : songFileName.size())) + ".mid";
}

void ConvertSong(const SongRegisters& store, const ConversionSettings& settings,
                 MidiWriter& writer, const std::filesystem::path& outputPath) {
    FileSink sink(SafeOutputFile(outputPath, ExistingTarget::Replace));
    ConvertSong(store, settings, writer, sink);
}

void ConvertSong(const SongRegisters& store, const ConversionSettings& settings,
                 MidiWriter& writer, ByteSink& sink) {
    WriteNoteModel(BuildNoteModel(store, settings), writer, sink);
}

}  // namespace velmora
