// Expands arbitrary bytes as an LHA archive into a scratch folder, with the
// options chosen by the first byte.
#include "lha/LhaArchive.h"
#include "lha/LhaErrors.h"
#include "lha/LhaHeaderReader.h"
#include "platform/FileServices.h"
#include "platform/IoError.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace {

// Entries that would take long to write only make the run slow, not wiser.
constexpr std::int32_t MaxEntrySize = 1 << 20;

bool SmallEnough(const std::uint8_t* data, std::size_t size) {
    velmora::MemoryStream archive({data, data + size});
    velmora::TLhaFileList list;
    try {
        velmora::ListStream(archive, list);
    } catch (const velmora::ELhaError&) {
    }
    for (const auto& entry : list)
        if (entry.Info.OriginalSize > MaxEntrySize) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = velmora::MakePrivateTempFolder();
    if (size < 1 || !SmallEnough(data + 1, size - 1)) return 0;
    velmora::TLhaArchive archive;
    archive.SetTargetPath(folder.string());
    archive.SafeMode = data[0] & 1;
    archive.VerifyMode = data[0] & 2;
    archive.MakeDirectories = data[0] & 4;
    archive.ExceptionOnFileError = data[0] & 8;
    std::vector<std::string> names{"*.*", "*"};
    velmora::MemoryStream stream({data + 1, data + size});
    try {
        archive.ExpandStream(stream, (data[0] & 16) ? &names : nullptr);
    } catch (const velmora::ELhaError&) {
    } catch (const velmora::EStreamError&) {
    } catch (const velmora::EInOutError&) {
    }
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(folder, ec))
        std::filesystem::remove_all(item.path(), ec);
    return 0;
}
