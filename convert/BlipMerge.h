// Attack blips: a very short note at another pitch that an instrument
// plays before its real note, joined to that note.
#pragma once

#include <cstdint>

namespace velmora {

struct Voice;

// A blip lasts at most this long.
inline constexpr double LongestBlipSeconds = 0.040;

// On a tone or bass voice (notes one after another), a note of at most
// LongestBlipSeconds followed without silence by a note at another key that
// lasts at least twice as long (and is no blip itself) becomes that note's
// start: the note starts at the blip, at the louder velocity of the two.
// A short note between two of one key (a trill's turn) is no attack and
// stays. With a bend range above 0 the blip's pitch stays as a wheel move
// where the range reaches it; otherwise it is dropped.
void MergeBlips(Voice& voice, double frameRate, std::uint8_t bendRange);

}  // namespace velmora
