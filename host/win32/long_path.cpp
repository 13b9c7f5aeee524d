#include "host/win32/long_path.h"

#include <windows.h>

#include "host/win32/text.h"

namespace xl::win32 {

namespace {

// CreateDirectoryW's limit, the lowest of the file functions' (room for an 8.3 name below the folder).
constexpr std::size_t kShortLimit = MAX_PATH - 12;

}  // namespace

std::wstring apiPath(std::string_view utf8) {
    std::wstring path = widen(utf8);
    // Short paths go as they are, so relative paths and Windows' own handling behave as they always have.
    if (path.size() < kShortLimit || path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\"))
        return path;
    const bool drive = path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    const bool share = path.starts_with(L"\\\\");
    if (!drive && !share) return path;
    // The "\\?\" form is taken literally, so first do what Windows does to other paths: "/" to "\", "." and
    // ".." resolved, trailing dots and blanks dropped. Wildcards pass through unchanged.
    DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    n = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return path;
    full.resize(n);
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

}  // namespace xl::win32
