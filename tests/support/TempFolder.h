// A private scratch folder for one test, removed with everything in it.
#pragma once

#include "platform/FileServices.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velmora::test {

// Owns the folder from construction to destruction, so paths handed out by Write or the slash
// operator go stale once the object is gone.
class TempFolder {
public:
    TempFolder() : path_(MakePrivateTempFolder()) {}
    ~TempFolder() {
        // Shared by the calls below so that failures don't throw from the destructor. If the
        // folder can't be opened, the iterator equals the end and the loop is skipped.
        std::error_code ec;
        // Read-only files and folders must not stop the clean-up.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time, perhaps while the other object still uses
    // it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const auto file = path_ / name;
        // The unnamed stream is closed at the end of this statement, so the bytes are flushed
        // before the caller gets the path.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

private:
    std::filesystem::path path_;
};

inline std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace velmora::test
