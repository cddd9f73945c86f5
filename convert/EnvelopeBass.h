// The chip's hardware envelope, played as a buzzing bass voice.
#pragma once

#include "model/NoteModel.h"

#include <vector>

namespace velmora {

struct SongRegisters;
struct ConversionSettings;

std::vector<Note> ConvertEnvelopeBass(const SongRegisters& store, const ConversionSettings& settings);

}  // namespace velmora
