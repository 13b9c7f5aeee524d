// UTF-8 inside the program, UTF-16 at the Windows API: the only two conversions, with no shared buffers.
#pragma once

#include <string>
#include <string_view>

namespace xl::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace xl::win32
