// Notes moved onto the grid of the song's rows, for notation.
#pragma once

namespace velmora {

struct NoteModel;

// Every note's start and end move to the nearest row line (a sixteenth of
// the model's timing, which must follow the song: RowFrames above 0). A note
// that would shrink to nothing lasts one row where its voice is free for
// that row (no other note sounds then but those struck with it), and is
// dropped otherwise. Bends keep their place within what is left. The
// timing then writes the frame nearest each line on the line's own tick.
void QuantizeNotes(NoteModel& model);

}  // namespace velmora
