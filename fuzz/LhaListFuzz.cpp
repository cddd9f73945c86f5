// Lists arbitrary bytes as an LHA archive: only the archive's own errors may come out.
#include "lha/LhaErrors.h"
#include "lha/LhaHeaderReader.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmora::MemoryStream archive({data, data + size});
    velmora::TLhaFileList list;
    try {
        velmora::ListStream(archive, list);
    } catch (const velmora::ELhaError&) {
    }
    return 0;
}
