// zedra's run once its arguments are read: start the player when needed, then send it the files.
#pragma once

#include "forwarder/ForwarderCommandLineInfo.h"
#include "forwarder/PlayerLink.h"

namespace velmora::forwarder {

// Never fails: whatever goes wrong with the player only shortens the run.
void ForwardFiles(const ForwarderCommandLineInfo& info, PlayerLink& link);

}  // namespace velmora::forwarder
