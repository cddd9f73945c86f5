#include "song/SongError.h"

namespace velmora {

ESongTooLong::ESongTooLong(std::uint64_t frameCount)
    : ESongError("Song too long: " + std::to_string(frameCount) + " frames, at most 90001 are supported") {}

}  // namespace velmora
