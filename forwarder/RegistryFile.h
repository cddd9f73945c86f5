// Reads a value from the text file that stands in for the registry on POSIX systems.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::forwarder {

// The file holds sections headed by a key's full path, such as
// [HKEY_LOCAL_MACHINE\SOFTWARE\Holbrack\ZedraPlayer2\Server], each followed
// by "Name = value" lines; lines starting with ';' or '#' are comments. Key
// and value names match in any letter case, as in the registry; the last
// assignment wins. Null when the key or the value is missing, or the value
// is longer than maxLength characters.
std::optional<std::string> ReadRegistryValue(std::istream& file, std::string_view keyPath,
                                             std::string_view valueName, std::size_t maxLength);

}  // namespace velmora::forwarder
