#include "convert/BlipMerge.h"

#include "model/NoteModel.h"

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

// The wheel that plays `semitones` from the key, or nothing out of range.
bool WheelFor(double semitones, std::uint8_t bendRange, std::int16_t& wheel) {
    if (bendRange == 0 || std::abs(semitones) > bendRange) return false;
    const double steps = std::clamp(semitones / bendRange * 8192.0, -8192.0, 8191.0);
    wheel = static_cast<std::int16_t>(std::lround(steps));
    return true;
}

// The blip's pitches as wheel moves of `into`, from the blip's start to
// `into`'s own start, where the wheel takes `into`'s first position.
bool BlipAsBends(const Note& blip, const Note& into, std::uint8_t bendRange, std::vector<BendPoint>& bends) {
    std::int16_t wheel = 0;
    if (!WheelFor(blip.Key - into.Key, bendRange, wheel)) return false;
    bends.push_back({blip.Start, wheel});
    for (const BendPoint& point : blip.Bends) {
        if (!WheelFor(blip.Key - into.Key + BendSemitones(point.Wheel, bendRange), bendRange, wheel)) return false;
        if (point.Frame == blip.Start) bends.back().Wheel = wheel;
        else bends.push_back({point.Frame, wheel});
    }
    const bool startsBent = !into.Bends.empty() && into.Bends.front().Frame == into.Start;
    if (!startsBent) bends.push_back({into.Start, 0});
    return true;
}

}  // namespace

void MergeBlips(Voice& voice, double frameRate, std::uint8_t bendRange) {
    const auto longestBlip = static_cast<std::int32_t>(std::floor(LongestBlipSeconds * frameRate + 1e-9));
    std::vector<Note>& notes = voice.Notes;
    if (notes.size() < 2 || longestBlip < 1) return;
    // Decided on the notes as converted, so that a note grown from a blip
    // takes no more, and a run of short notes (an arpeggio) stays.
    const auto ends = [](const Note& note) { return note.Start + note.Length; };
    std::vector<bool> blip(notes.size(), false);
    for (std::size_t i = 0; i + 1 < notes.size(); ++i) {
        const Note& note = notes[i];
        const Note& into = notes[i + 1];
        // A trill's turn comes back to the note it left: no attack.
        const bool turn = i > 0 && ends(notes[i - 1]) == note.Start && notes[i - 1].Key == into.Key;
        blip[i] = note.Length <= longestBlip && ends(note) == into.Start && note.Key != into.Key &&
                  into.Length >= 2 * note.Length && into.Length > longestBlip && !turn;
    }
    std::vector<Note> kept;
    kept.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (blip[i]) continue;
        Note note = std::move(notes[i]);
        if (i > 0 && blip[i - 1]) {
            const Note& attack = notes[i - 1];
            std::vector<BendPoint> bends;
            if (BlipAsBends(attack, note, bendRange, bends)) {
                bends.insert(bends.end(), note.Bends.begin(), note.Bends.end());
                note.Bends = std::move(bends);
            }
            note.Length += note.Start - attack.Start;
            note.Start = attack.Start;
            note.Velocity = std::max(note.Velocity, attack.Velocity);
        }
        kept.push_back(std::move(note));
    }
    notes = std::move(kept);
}

}  // namespace velmora
