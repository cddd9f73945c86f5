// Test support: everything a renderer has left, pulled in blocks of odd sizes.
#pragma once

#include "synth/PcmSource.h"

#include <vector>

namespace velmora::test {

// From the renderer's position to its end, interleaved. The blocks are 777
// sample frames on purpose: blocks must join without seams.
std::vector<float> RenderAll(PcmSource& source);

}  // namespace velmora::test
