// How the process takes memory from the system.
#pragma once

namespace velmora {

// Large buffers (a song's registers, its notes, a track's events) go back
// to the system as soon as they are freed, rather than staying in the
// process for reuse: a batch converting one song after another then peaks
// at what one song needs. Call once, before any thread starts.
void ReturnLargeBuffersWhenFreed();

}  // namespace velmora
