// Song texts are Windows ANSI (code page 1252) bytes; screens want UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

std::string AnsiToUtf8(std::string_view ansi);

}  // namespace velmora
