// Tone channel A, B or C of the chip as the notes of one voice.
#pragma once

#include "model/NoteModel.h"

#include <vector>

namespace velmora {

struct SongRegisters;
struct ConversionSettings;

// channel: 0, 1 or 2.
std::vector<Note> ConvertToneChannel(const SongRegisters& store, const ConversionSettings& settings,
                                     int channel);

}  // namespace velmora
