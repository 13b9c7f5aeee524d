#include "host/win32/long_path.h"

#include <windows.h>

#include <optional>

#include "host/win32/text.h"

namespace xl::win32 {

namespace {

// CreateDirectoryW's limit, the lowest of the file functions' (room for an 8.3 name below the folder).
constexpr std::size_t kShortLimit = MAX_PATH - 12;

// What Windows makes of a path before using it: "/" to "\", "." and ".." resolved, trailing dots and blanks
// dropped.
std::optional<std::wstring> fullPath(const std::wstring& path) {
    DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return std::nullopt;
    std::wstring full(n, L'\0');
    n = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return std::nullopt;
    full.resize(n);
    return full;
}

}  // namespace

std::wstring apiPath(std::string_view utf8) {
    std::wstring path = widen(utf8);
    // Short paths go as they are, so relative paths and Windows' own handling behave as they always have.
    if (path.size() < kShortLimit || path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\"))
        return path;
    const bool drive = path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    const bool share = path.starts_with(L"\\\\");
    if (!drive && !share) return path;
    // The "\\?\" form is taken literally, so first do what Windows does to other paths. A wildcard pattern
    // keeps its last component as written: its trailing dot means something ("*." is a name without an
    // extension) and dropping it would widen the pattern to every file of the folder.
    std::optional<std::wstring> full;
    std::size_t last = path.find_last_of(L"\\/");
    std::wstring_view name = std::wstring_view(path).substr(last + 1);
    if (name.find_first_of(L"*?") != std::wstring_view::npos) {
        full = fullPath(path.substr(0, last + 1));
        if (full && !full->ends_with(L'\\')) *full += L'\\';
        if (full) *full += name;
    } else {
        full = fullPath(path);
    }
    if (!full) return path;
    if (full->starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full->substr(2);
    return L"\\\\?\\" + *full;
}

}  // namespace xl::win32
