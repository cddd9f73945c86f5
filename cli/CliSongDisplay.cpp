#include "cli/CliSongDisplay.h"

namespace velmora::cli {

void CliSongDisplay::SetSongInfoText(SongInfoField field, std::string_view text) {
    texts_[static_cast<std::size_t>(field)] = std::string(text);
}

const std::string& CliSongDisplay::Text(SongInfoField field) const {
    return texts_[static_cast<std::size_t>(field)];
}

}  // namespace velmora::cli
