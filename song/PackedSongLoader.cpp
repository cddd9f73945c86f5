#include "song/PackedSongLoader.h"

#include "lha/LhaArchive.h"
#include "platform/File.h"
#include "platform/FileServices.h"
#include "song/SongError.h"
#include "song/YmReader.h"

#include <array>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace velmora {
namespace {

// The list-index error of an archive that lists no entry.
class EListError : public std::out_of_range {
public:
    EListError() : std::out_of_range("List index out of bounds") {}
};

// Removes the load's private folder, and whatever was expanded into it, on every path.
class PrivateFolder {
public:
    PrivateFolder() : path_(MakePrivateTempFolder()) {}
    ~PrivateFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace

bool IsPackedSongFile(const std::filesystem::path& fileName) {
    File file = File::OpenRead(fileName);
    file.Seek(2);
    std::array<std::uint8_t, 5> method{};
    file.Read(method);  // fewer than 7 bytes: "Read beyond end of file"
    return std::memcmp(method.data(), "-lh5-", method.size()) == 0;
}

void LoadPackedSongFile(const std::filesystem::path& fileName, TLhaArchive& archive,
                        SongRegisters& store, SongInfoDisplay& display) {
    TLhaFileList list;
    archive.ListArchive(fileName, list);
    if (list.empty()) throw EListError();
    const std::string entryName = list.front().Name;
    TLhaArchive::FreeFileInfoList(&list);

    // A folder of our own: in the shared temporary folder another user could
    // have put a file or link of the entry's name in our way.
    const PrivateFolder folder;
    archive.SetTargetPath(folder.Path().string());
    const std::string expanded = archive.ExpandFile(entryName, fileName);
    if (expanded.empty())
        throw ESongError("The song " + entryName + " could not be expanded from the archive");
    LoadSongFile(expanded, store, display);
}

void LoadChosenSongFile(const std::filesystem::path& fileName, TLhaArchive& archive,
                        SongRegisters& store, SongInfoDisplay& display) {
    if (IsPackedSongFile(fileName))
        LoadPackedSongFile(fileName, archive, store, display);
    else
        LoadSongFile(fileName, store, display);
}

}  // namespace velmora
