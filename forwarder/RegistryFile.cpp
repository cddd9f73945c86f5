/*
 * Scans the text line by line, remembering whether the latest section header named the wanted key,
 * and keeps the value of a matching assignment. Blanks around lines, names and values are trimmed
 * before anything is compared. The length limit is applied once, after the whole file is read.
 */
#include "forwarder/RegistryFile.h"

#include <algorithm>

namespace velmora::forwarder {
namespace {

// The carriage return is included so that files with Windows line ends read the same.
constexpr std::string_view Blanks = " \t\r";

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return std::ranges::equal(a, b, {}, lower, lower);
}

}  // namespace

std::optional<std::string> ReadRegistryValue(std::istream& file, std::string_view keyPath,
                                             std::string_view valueName, std::size_t maxLength) {
    std::optional<std::string> value;
    bool inKey = false;
    std::string line;
    while (std::getline(file, line)) {
        const auto text = Trim(line);
        if (text.empty() || text.starts_with(';') || text.starts_with('#')) continue;
        if (text.starts_with('[') && text.ends_with(']')) {
            inKey = SameName(Trim(text.substr(1, text.size() - 2)), keyPath);
            continue;
        }
        // The first "=" splits the line, so DefaultHome = /opt/a=b yields /opt/a=b.
        const auto equals = text.find('=');
        if (!inKey || equals == std::string_view::npos) continue;
        if (SameName(Trim(text.substr(0, equals)), valueName)) {
            value = std::string(Trim(text.substr(equals + 1)));
        }
    }
    // Only the last assignment counts: if it is too long the result is null, even when an earlier
    // one would fit.
    if (value && value->size() > maxLength) return std::nullopt;
    return value;
}

}  // namespace velmora::forwarder
