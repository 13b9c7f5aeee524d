// Paths at the file API. Beyond MAX_PATH, Windows takes a full path only in its "\\?\" form.
#pragma once

#include <string>
#include <string_view>

namespace xl::win32 {

// The UTF-16 path to hand the file functions: as it is while short, else a full path in the "\\?\" form.
std::wstring apiPath(std::string_view utf8);

}  // namespace xl::win32
