// The chip's noise generator as the notes of a drum voice.
#pragma once

#include "model/NoteModel.h"

#include <vector>

namespace velmora {

struct SongRegisters;
struct ConversionSettings;

std::vector<Note> ConvertNoise(const SongRegisters& store, const ConversionSettings& settings);

}  // namespace velmora
