// The command line's song-information display: it keeps the five texts and
// a refusal for the subcommand to print.
#pragma once

#include "song/SongInfoDisplay.h"

#include <array>
#include <optional>
#include <string>

namespace velmora::cli {

class CliSongDisplay final : public SongInfoDisplay {
public:
    void SetSongInfoText(SongInfoField field, std::string_view text) override;
    void EnableSettingsControls() override { accepted_ = true; }
    void ShowUnsupportedType(std::string_view message) override { refusal_ = std::string(message); }

    // Windows ANSI bytes as the reader reported them.
    const std::string& Text(SongInfoField field) const;
    bool Accepted() const { return accepted_; }
    const std::optional<std::string>& Refusal() const { return refusal_; }

private:
    std::array<std::string, 5> texts_;
    bool accepted_ = false;
    std::optional<std::string> refusal_;
};

}  // namespace velmora::cli
