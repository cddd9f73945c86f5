#include "lha/LhaArchive.h"

#include "lha/LhaHeaderReader.h"
#include "platform/FileServices.h"
#include "platform/FileStream.h"

#include <system_error>

namespace velmora {

void TLhaArchive::SetTargetPath(std::string_view path) {
    targetPath_ = path;
    if (!targetPath_.empty() && targetPath_.back() != PathDelimiter())
        targetPath_.push_back(PathDelimiter());
}

void TLhaArchive::ListArchive(const std::filesystem::path& archiveName, TLhaFileList& list) {
    const auto archive = OpenArchiveStream(archiveName);
    ListStream(*archive, list);
}

void TLhaArchive::FreeFileInfoList(TLhaFileList* list) {
    if (list) list->clear();
}

std::string TLhaArchive::ExpandFile(std::string_view fileName,
                                    const std::filesystem::path& archiveName) {
    std::vector<std::string> names{std::string(fileName)};
    ExpandList(archiveName, &names);
    return names.empty() ? std::string() : names.front();
}

bool TLhaArchive::Scan() {
    FileInformation.clear();
    ArchiveContents.clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ArchiveName, ec)) return false;
    TLhaFileList list;
    ListArchive(ArchiveName, list);
    for (auto& entry : list) {
        ArchiveContents.push_back(std::move(entry.Name));
        FileInformation.push_back(entry.Info);
    }
    return true;
}

void TLhaArchive::ExpandWith(bool verify) {
    FilesProcessed.clear();
    const bool oldVerifyMode = VerifyMode;
    VerifyMode = verify;
    try {
        ExpandList(ArchiveName, FilesToProcess.empty() ? nullptr : &FilesToProcess);
    } catch (...) {
        VerifyMode = oldVerifyMode;
        throw;
    }
    VerifyMode = oldVerifyMode;
}

void TLhaArchive::Expand() { ExpandWith(false); }

void TLhaArchive::Verify() { ExpandWith(true); }

std::int32_t TLhaArchive::RunCoder(Stream& outStream, Stream& inStream, std::int32_t inputSize,
                                   std::int32_t originalSize, std::uint8_t methodId,
                                   std::uint16_t& checksum) {
    TLhaCoder::RunSettings settings;
    settings.InputSize = inputSize;
    settings.OriginalSize = originalSize;
    settings.MethodId = methodId;
    settings.OnProgress = &OnShowProgress;
    settings.AbortFlag = &AbortRequested;
    return coder_.RunCoder(outStream, inStream, settings, checksum);
}

}  // namespace velmora
