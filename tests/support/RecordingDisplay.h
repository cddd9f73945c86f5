// Test support: a song-information display that remembers what it was told.
#pragma once

#include "song/SongInfoDisplay.h"

#include <map>
#include <string>
#include <vector>

namespace velmora::test {

// Keeps two views of the same calls: the latest value of each kind, and `calls` with their order.
// A repeated field overwrites its text but adds another entry to `calls`, which records the
// field's number and not the text.
class RecordingDisplay final : public SongInfoDisplay {
public:
    void SetSongInfoText(SongInfoField field, std::string_view text) override {
        texts[field] = std::string(text);
        calls.push_back("set " + std::to_string(static_cast<int>(field)));
    }
    void EnableSettingsControls() override {
        enabled = true;
        calls.push_back("enable");
    }
    void ShowUnsupportedType(std::string_view message) override {
        refusal = std::string(message);
        calls.push_back("refuse");
    }

    // "<unset>" tells a field never set from one set to empty text.
    std::string Text(SongInfoField field) const {
        const auto it = texts.find(field);
        return it == texts.end() ? "<unset>" : it->second;
    }

    std::map<SongInfoField, std::string> texts;
    std::vector<std::string> calls;
    bool enabled = false;
    std::string refusal;
};

}  // namespace velmora::test
