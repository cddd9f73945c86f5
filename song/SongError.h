// Songs the reader refuses for a reason other than their kind.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmora {

class ESongError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// More frames than the song store holds; raised before anything is stored.
class ESongTooLong : public ESongError {
public:
    explicit ESongTooLong(std::uint64_t frameCount);
};

// Digital-drum samples the file does not hold whole. `number` counts from 1.
class ESongDrumCutShort : public ESongError {
public:
    // The file ends inside the sample's length field.
    ESongDrumCutShort(int number, int count);
    // The sample claims more bytes than are left in the file.
    ESongDrumCutShort(int number, int count, std::uint32_t claimed, std::uint64_t left);
};

// Digital-drum samples that together claim more than MaxDrumBytes.
class ESongDrumsTooLarge : public ESongError {
public:
    explicit ESongDrumsTooLarge(std::uint64_t claimedBytes);
};

// A packed song whose entry claims more bytes than any song can need.
class ESongEntryTooLarge : public ESongError {
public:
    ESongEntryTooLarge(const std::string& entryName, std::uint64_t claimedSize);
};

}  // namespace velmora
