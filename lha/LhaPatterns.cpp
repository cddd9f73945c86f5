#include "lha/LhaPatterns.h"

namespace velmora {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// Lower case by the Windows ANSI (1252) rules, which entry names follow.
char AnsiLower(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char>(c + 0x20);
    switch (c) {
    case 0x8A: case 0x8C: case 0x8E: return static_cast<char>(c + 0x10);
    case 0x9F: return static_cast<char>(0xFF);
    default: return ch;
    }
}

std::string AnsiLowerCase(std::string_view s) {
    std::string lower(s);
    for (char& c : lower) c = AnsiLower(c);
    return lower;
}

// The extension runs from the last dot to the end, unless a separator follows the dot.
std::size_t ExtensionStart(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return name.size();
    for (std::size_t i = dot + 1; i < name.size(); ++i)
        if (IsSeparator(name[i])) return name.size();
    return dot;
}

std::string_view FolderPart(std::string_view name) {
    std::size_t end = name.size();
    while (end > 0 && !IsSeparator(name[end - 1])) --end;
    return name.substr(0, end);
}

bool SameFolder(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x == '/') x = '\\';
        if (y == '/') y = '\\';
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

bool MatchPart(std::string_view text, std::string_view pattern) {
    if (pattern == "*") return true;
    if (pattern.empty()) return text.empty();
    const auto star = pattern.find('*');
    const bool prefix = star != std::string_view::npos && star >= 1;
    const std::string_view counted = prefix ? pattern.substr(0, star) : pattern;
    if (text.size() < counted.size() || (!prefix && text.size() != counted.size())) return false;
    for (std::size_t i = 0; i < counted.size(); ++i)
        if (counted[i] != '?' && counted[i] != text[i]) return false;
    return true;
}

bool MatchesPattern(std::string_view entryName, std::string_view pattern) {
    std::string name = AnsiLowerCase(entryName);
    std::string pat = AnsiLowerCase(pattern);
    // Folders are written either way on this system; compare them alike.
    for (std::string* s : {&name, &pat})
        for (char& c : *s)
            if (c == '/') c = '\\';
    const std::size_t nameExt = ExtensionStart(name);
    const std::size_t patExt = ExtensionStart(pat);
    const std::string_view patternExtension =
        patExt == pat.size() ? std::string_view("*") : std::string_view(pat).substr(patExt);
    return MatchPart(std::string_view(name).substr(0, nameExt), std::string_view(pat).substr(0, patExt)) &&
           MatchPart(std::string_view(name).substr(nameExt), patternExtension);
}

bool IsInList(const std::vector<std::string>& list, std::string_view entryName) {
    for (const std::string& line : list)
        if (SameFolder(FolderPart(line), FolderPart(entryName)) && MatchesPattern(entryName, line))
            return true;
    return false;
}

}  // namespace velmora
