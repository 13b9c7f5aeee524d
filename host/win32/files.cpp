#include "host/win32/files.h"

#include <windows.h>

#include "host/win32/long_path.h"
#include "host/win32/text.h"

namespace xl::win32 {

std::wstring modulePath(HMODULE module) {
    // The size the path needs is not known in advance; grow until it fits (long paths exceed MAX_PATH).
    for (DWORD size = MAX_PATH; size <= 65536; size *= 2) {
        std::wstring buffer(size, L'\0');
        DWORD n = ::GetModuleFileNameW(module, buffer.data(), size);
        if (n == 0) return {};
        if (n < size) {
            buffer.resize(n);
            return buffer;
        }
    }
    return {};
}

std::string Win32Files::programFolder() {
    std::wstring path = modulePath(nullptr);
    std::size_t slash = path.find_last_of(L'\\');
    return narrow(slash == std::wstring::npos ? std::wstring_view{}
                                              : std::wstring_view(path).substr(0, slash));
}

bool Win32Files::deleteFile(std::string_view path) {
    return ::DeleteFileW(apiPath(path).c_str()) != FALSE;
}

bool Win32Files::fileExists(std::string_view path) {
    if (path.empty()) return false;
    return ::GetFileAttributesW(apiPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Files::Presence Win32Files::presence(std::string_view path) {
    if (path.empty()) return Presence::Absent;
    if (::GetFileAttributesW(apiPath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return Presence::Present;
    switch (::GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return Presence::Absent;
        default:
            // Access denied (also what a file waiting for its last handle to close gives), a drive not
            // ready, a network error: the name may well be there.
            return Presence::Unknown;
    }
}

FileNo Win32Files::keep(UniqueFile handle, std::wstring path, bool partial) {
    std::lock_guard lock(mu_);
    FileNo number = next_++;
    open_[number] = OpenFile{std::move(handle), std::move(path), partial};
    return number;
}

FileNo Win32Files::openForWriting(std::string_view path) {
    std::wstring wide = apiPath(path);
    // Whatever has the name goes first: an old file, or a link that another user left there (deleting a link
    // deletes the link, never its target). The new file is then made fresh: CREATE_NEW with the link itself
    // opened, not followed, fails if anything took the name meanwhile.
    ::DeleteFileW(wide.c_str());
    UniqueFile file(::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return 0;
    return keep(std::move(file), std::move(wide), true);
}

DWORD attributesOf(HANDLE handle, const std::wstring& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return INVALID_FILE_ATTRIBUTES;
    DWORD byPath = ::GetFileAttributesW(path.c_str());
    return byPath == INVALID_FILE_ATTRIBUTES ? INVALID_FILE_ATTRIBUTES : info.dwFileAttributes | byPath;
}

FileNo Win32Files::holdFolder(std::string_view path) {
    std::wstring wide = apiPath(path);
    ::CreateDirectoryW(wide.c_str(), nullptr);  // an existing folder is fine
    // No delete sharing: while the handle is open, nobody can delete, rename or replace the folder.
    UniqueFile folder(::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!folder) return 0;
    DWORD attributes = attributesOf(folder.get(), wide);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return 0;
    return keep(std::move(folder), std::move(wide), false);
}

FileNo Win32Files::holdUnchanged(std::string_view path) {
    std::wstring wide = apiPath(path);
    // Read sharing only: others may read and run the file (an installer's loader opens it so), nobody may
    // write, delete or rename it. Fails while a writer still has it open.
    UniqueFile file(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return 0;
    DWORD attributes = attributesOf(file.get(), wide);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return 0;
    return keep(std::move(file), std::move(wide), false);
}

void Win32Files::abandonOpenFiles() {
    std::map<FileNo, OpenFile> files;
    {
        std::lock_guard lock(mu_);
        files.swap(open_);
    }
    for (auto& [number, file] : files) {
        file.handle.reset();
        if (file.partial) ::DeleteFileW(file.path.c_str());
    }
}

bool Win32Files::write(FileNo file, std::span<const std::byte> bytes) {
    HANDLE h = INVALID_HANDLE_VALUE;
    {
        std::lock_guard lock(mu_);
        auto it = open_.find(file);
        if (it == open_.end() || !it->second.partial) return false;  // a hold is never written to
        h = it->second.handle.get();
    }
    while (!bytes.empty()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes = bytes.subspan(written);
    }
    return true;
}

void Win32Files::close(FileNo file) {
    UniqueFile closing;
    std::lock_guard lock(mu_);
    auto it = open_.find(file);
    if (it == open_.end()) return;
    closing = std::move(it->second.handle);
    open_.erase(it);
}

std::optional<std::string> Win32Files::readAll(std::string_view path) {
    UniqueFile file(::CreateFileW(apiPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart > (1LL << 30)) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got,
                        nullptr))
            return std::nullopt;
        if (got == 0) break;
        done += got;
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace xl::win32
