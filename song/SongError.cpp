#include "song/SongError.h"

namespace velmora {

ESongTooLong::ESongTooLong(std::uint64_t frameCount)
    : ESongError("Song too long: " + std::to_string(frameCount) + " frames, at most 90001 are supported") {}

namespace {

std::string DrumName(int number, int count) {
    return "Digital drum " + std::to_string(number) + " of " + std::to_string(count) + " is cut short: ";
}

}  // namespace

ESongDrumCutShort::ESongDrumCutShort(int number, int count)
    : ESongError(DrumName(number, count) + "the file ends inside its length") {}

ESongDrumCutShort::ESongDrumCutShort(int number, int count, std::uint32_t claimed, std::uint64_t left)
    : ESongError(DrumName(number, count) + "it claims " + std::to_string(claimed) + " bytes, the file holds " +
                 std::to_string(left) + " more") {}

ESongDrumsTooLarge::ESongDrumsTooLarge(std::uint64_t claimedBytes)
    : ESongError("The digital drums claim " + std::to_string(claimedBytes) +
                 " bytes; no song needs more than 16 MiB") {}

ESongEntryTooLarge::ESongEntryTooLarge(const std::string& entryName, std::uint64_t claimedSize)
    : ESongError("The song " + entryName + " in the archive claims " + std::to_string(claimedSize) +
                 " bytes; no song needs more than 16 MiB") {}

}  // namespace velmora
