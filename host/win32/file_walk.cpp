// Folder listings and resolved paths: what the clean-up needs to see a tree as it really is. What it then
// deletes goes through the checked delete (checked_delete.cpp).
#include <windows.h>

#include <vector>

#include "host/win32/files.h"
#include "host/win32/long_path.h"
#include "host/win32/opened_place.h"
#include "host/win32/text.h"

namespace xl::win32 {

namespace {

std::uint64_t sizeOf(DWORD high, DWORD low) {
    return (std::uint64_t{high} << 32) | low;
}

}  // namespace

std::optional<std::vector<FolderItem>> Win32Files::listFolder(std::string_view folder) {
    std::wstring base = apiPath(folder);
    if (!base.ends_with(L'\\')) base += L'\\';
    WIN32_FIND_DATAW data{};
    UniqueFind search(::FindFirstFileExW((base + L'*').c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!search) {
        // An empty folder still lists (".", ".."); only a missing or unreadable one fails.
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? std::optional(std::vector<FolderItem>{})
                                                        : std::nullopt;
    }
    std::vector<FolderItem> items;
    do {
        std::wstring_view name(data.cFileName);
        if (name == L"." || name == L"..") continue;
        DWORD attributes = data.dwFileAttributes;
        // Wine shows a Unix symbolic link as a reparse point only when asked by path: a folder is asked once
        // more, so that no link is ever taken for a folder to walk into.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            DWORD byPath = ::GetFileAttributesW((base + std::wstring(name)).c_str());
            attributes |= byPath == INVALID_FILE_ATTRIBUTES ? FILE_ATTRIBUTE_REPARSE_POINT : byPath;
        }
        items.push_back({narrow(name), attributes, sizeOf(data.nFileSizeHigh, data.nFileSizeLow)});
    } while (::FindNextFileW(search.get(), &data));
    return items;
}

std::optional<ResolvedPath> Win32Files::resolve(std::string_view path) {
    if (path.empty()) return std::nullopt;
    // Opened for its attributes only, sharing everything: nobody else is kept from the file meanwhile.
    const std::wstring wide = apiPath(path);
    UniqueFile file(::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return std::nullopt;
    // The basic and standard information only: the full one also names the volume, a query of the mount
    // manager under Wine that costs a millisecond and more a file.
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic) ||
        !::GetFileInformationByHandleEx(file.get(), FileStandardInfo, &standard, sizeof standard))
        return std::nullopt;
    std::string place = openedPlace(file.get(), path);
    if (place.empty()) return std::nullopt;
    return ResolvedPath{std::move(place), basic.FileAttributes,
                        standard.Directory ? 0 : static_cast<std::uint64_t>(standard.EndOfFile.QuadPart)};
}

}  // namespace xl::win32
