// The loaded song turned into the note model the settings ask for.
#pragma once

#include "model/NoteModel.h"

namespace velmora {

struct SongRegisters;
struct ConversionSettings;

// Raises SettingsError for settings out of range.
NoteModel BuildNoteModel(const SongRegisters& store, const ConversionSettings& settings);

}  // namespace velmora
