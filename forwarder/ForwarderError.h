// The failure of zedra's and zedraui's platform layers to set themselves up.
#pragma once

#include <stdexcept>

namespace velmora::forwarder {

class EPlayerLinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace velmora::forwarder
