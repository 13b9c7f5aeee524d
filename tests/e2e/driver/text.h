// UTF-8 inside the driver, UTF-16 only at the Windows calls.
#pragma once

#include <string>
#include <string_view>

namespace xldriver {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace xldriver
