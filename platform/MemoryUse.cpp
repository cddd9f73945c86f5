#include "platform/MemoryUse.h"

#include <cstdlib>  // defines __GLIBC__ where it is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velmora {

void ReturnLargeBuffersWhenFreed() {
#if defined(__GLIBC__)
    // glibc maps blocks from 128 KiB up on their own, but after the first
    // such block is freed it raises that bound (up to 32 MiB) and keeps
    // later ones in the heap, where a freed block in the middle stays
    // resident. Setting the bound fixes it.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace velmora
