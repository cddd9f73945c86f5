// Selecting archive entries by names and wildcard patterns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// True when a line has the entry's folder part (ignoring the case of A to Z)
// and its pattern accepts the entry name. "\" and "/" both separate folders.
bool IsInList(const std::vector<std::string>& list, std::string_view entryName);

// Base and extension matched apart, without regard to case; a pattern
// without an extension accepts any.
bool MatchesPattern(std::string_view entryName, std::string_view pattern);

// "*" accepts all; "abc*" accepts texts starting with abc; "?" any one character.
bool MatchPart(std::string_view text, std::string_view pattern);

}  // namespace velmora
