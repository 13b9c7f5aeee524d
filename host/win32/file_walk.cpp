// Folder listings, resolved paths and checked deletes: what the clean-up needs to see a tree as it really is
// and to delete only what it has checked.
#include <windows.h>

#include "host/win32/files.h"
#include "host/win32/long_path.h"
#include "host/win32/text.h"

namespace xl::win32 {

namespace {

std::uint64_t sizeOf(DWORD high, DWORD low) {
    return (std::uint64_t{high} << 32) | low;
}

// The path the file system gives the open file: long names, links followed, in the plain "C:\..." or
// "\\server\share\..." form. Empty when it cannot tell.
std::string finalPathOf(HANDLE file) {
    for (DWORD size = MAX_PATH; size <= 65536; size *= 2) {
        std::wstring buffer(size, L'\0');
        DWORD n = ::GetFinalPathNameByHandleW(file, buffer.data(), size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return {};
        if (n < size) {
            buffer.resize(n);
            if (buffer.starts_with(L"\\\\?\\UNC\\")) return narrow(L"\\\\" + buffer.substr(8));
            if (buffer.starts_with(L"\\\\?\\")) return narrow(std::wstring_view(buffer).substr(4));
            return narrow(buffer);
        }
    }
    return {};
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
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? std::optional(std::vector<FolderItem>{}) : std::nullopt;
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
    UniqueFile file(::CreateFileW(apiPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    std::string final = finalPathOf(file.get());
    if (final.empty()) return std::nullopt;
    const bool folder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    return ResolvedPath{std::move(final), info.dwFileAttributes,
                        folder ? 0 : sizeOf(info.nFileSizeHigh, info.nFileSizeLow)};
}

Removal Win32Files::deleteFileIf(std::string_view path, const std::function<bool(std::string_view)>& allowed) {
    // The link itself is opened, never what it leads to; the check and the delete then go through this one
    // handle, so the name cannot be pointed somewhere else in between.
    UniqueFile file(::CreateFileW(apiPath(path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        DWORD error = ::GetLastError();
        return {error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Removal::Status::Missing
                                                                                : Removal::Status::Failed};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return {Removal::Status::Failed};
    const std::uint64_t size = sizeOf(info.nFileSizeHigh, info.nFileSizeLow);
    // A file that cannot be placed is kept: it might be anywhere.
    const std::string final = finalPathOf(file.get());
    if (final.empty()) return {Removal::Status::Failed, size};
    if (!allowed || !allowed(final)) return {Removal::Status::Refused, size};
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition))
        return {Removal::Status::Failed, size};
    return {Removal::Status::Deleted, size};
}

}  // namespace xl::win32
