// Folder listings, resolved paths and checked deletes: what the clean-up needs to see a tree as it really is
// and to delete only what it has checked.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "host/win32/files.h"
#include "host/win32/long_path.h"
#include "host/win32/text.h"

namespace xl::win32 {

namespace {

constexpr std::size_t kDeleteThreads = 4;
constexpr std::size_t kFilesPerThread = 16;  // a short list is not worth a thread

std::uint64_t sizeOf(DWORD high, DWORD low) {
    return (std::uint64_t{high} << 32) | low;
}

std::string plainForm(const std::wstring& path) {
    if (path.starts_with(L"\\\\?\\UNC\\")) return narrow(L"\\\\" + path.substr(8));
    if (path.starts_with(L"\\\\?\\")) return narrow(std::wstring_view(path).substr(4));
    return narrow(path);
}

// The path by name alone, for when the system cannot name an open file (Wine cannot beyond MAX_PATH): the
// full path with long names, taken only when no folder on the way is a link. Empty otherwise.
std::string pathWithoutLinks(const std::wstring& path) {
    DWORD n = ::GetLongPathNameW(path.c_str(), nullptr, 0);
    if (n == 0) return {};
    std::wstring longPath(n, L'\0');
    n = ::GetLongPathNameW(path.c_str(), longPath.data(), n);
    if (n == 0 || n >= longPath.size()) return {};
    longPath.resize(n);
    const std::size_t start = longPath.starts_with(L"\\\\?\\") ? 4 : 0;
    for (std::size_t slash = longPath.find(L'\\', start + 3); slash != std::wstring::npos;
         slash = longPath.find(L'\\', slash + 1)) {
        DWORD attributes = ::GetFileAttributesW(longPath.substr(0, slash).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return {};
    }
    return plainForm(longPath);
}

// The path the file system gives the open file: long names, links followed, in the plain "C:\..." or
// "\\server\share\..." form. Empty when it cannot tell.
std::string finalPathOf(HANDLE file, const std::wstring& openedAs) {
    for (DWORD size = MAX_PATH; size <= 65536; size *= 2) {
        std::wstring buffer(size, L'\0');
        DWORD n =
            ::GetFinalPathNameByHandleW(file, buffer.data(), size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) {
            // Too small a buffer is told either way: by the size it needs, or by an error.
            DWORD error = ::GetLastError();
            if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_INSUFFICIENT_BUFFER) continue;
            break;
        }
        if (n < size) {
            buffer.resize(n);
            return plainForm(buffer);
        }
    }
    return pathWithoutLinks(openedAs);
}

// The kernel's name of the open file: "\??\C:\..." under Wine, "\Device\HarddiskVolume3\..." under Windows.
// The system's own object name, held with the open file: one short query, where the file-name query costs
// four times as long under Wine (0.05 ms against 0.2). Empty when it cannot tell.
std::wstring_view objectNameOf(HANDLE file) {
    struct ObjectName {
        UNICODE_STRING name;
    };
    constexpr auto kObjectNameInformation = static_cast<OBJECT_INFORMATION_CLASS>(1);
    thread_local std::vector<std::byte> buffer(sizeof(ObjectName) + 65536 * sizeof(wchar_t));
    ULONG length = 0;
    if (!NT_SUCCESS(::NtQueryObject(file, kObjectNameInformation, buffer.data(),
                                    static_cast<ULONG>(buffer.size()), &length)))
        return {};
    const UNICODE_STRING& name = reinterpret_cast<const ObjectName*>(buffer.data())->name;
    return {name.Buffer, name.Length / sizeof(wchar_t)};
}

bool sameText(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                          static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Where the open file lies when that is exactly where `path` (a full "X:\..." path with long names) says:
// the system's name of the open file, compared with the path's, either as a drive ("\??\X:\...") or as the
// drive's device and the path within it. Naming the file in the plain form costs a query of every drive
// letter (milliseconds a file under Wine); any difference (a link or junction on the way, a short name, a
// folder another volume is mounted on) gives the empty text, and the caller names the file the slow way.
std::string placeAsNamed(HANDLE file, std::string_view path) {
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return {};
    // Windows keeps a short name ("PROGRA~1") in the name of a file opened by it: a path that may hold one
    // is named the slow way, which gives the long names.
    if (path.find('~') != std::string_view::npos) return {};
    const std::wstring_view named = objectNameOf(file);
    if (named.empty()) return {};
    const std::wstring wide = widen(path);
    if (sameText(named, L"\\??\\" + wide)) return std::string(path);
    // Under Windows: the device the drive letter stands for, then the path within it.
    const std::wstring drive = wide.substr(0, 2);
    std::wstring device(MAX_PATH, L'\0');
    if (::QueryDosDeviceW(drive.c_str(), device.data(), MAX_PATH) == 0) return {};
    device.resize(wcslen(device.c_str()));
    if (device.empty() || !sameText(named, device + wide.substr(2))) return {};
    return std::string(path);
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
    std::string final = placeAsNamed(file.get(), path);
    if (final.empty()) final = finalPathOf(file.get(), wide);
    if (final.empty()) return std::nullopt;
    return ResolvedPath{std::move(final), basic.FileAttributes,
                        standard.Directory ? 0 : static_cast<std::uint64_t>(standard.EndOfFile.QuadPart)};
}

namespace {

// The checked delete of one file; its size is measured only when `measure` says so.
Removal deleteChecked(std::string_view path, const std::function<bool(std::string_view)>& allowed,
                      bool measure) {
    // The link itself is opened, never what it leads to; the check and the delete then go through this one
    // handle, so the name cannot be pointed somewhere else in between. Opened for this program alone first:
    // then nothing else has the file open and the name is gone when the handle closes. A file open elsewhere
    // is opened sharing everything; its delete waits for the other handles, and the caller looks again.
    const std::wstring wide = apiPath(path);
    const auto open = [&wide](DWORD share) {
        return UniqueFile(::CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES, share, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    };
    UniqueFile file = open(0);
    const bool alone = static_cast<bool>(file);
    if (!file && ::GetLastError() == ERROR_SHARING_VIOLATION)
        file = open(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (!file) {
        DWORD error = ::GetLastError();
        return {error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Removal::Status::Missing
                                                                               : Removal::Status::Failed};
    }
    // Opened without FILE_FLAG_BACKUP_SEMANTICS, the handle cannot be a folder's (nor a folder link's): the
    // system refuses to open one so. The size is asked by name: asking the handle makes Wine hand this
    // process the file's descriptor first, a round trip to its server that doubles a file's cost. A file
    // swapped meanwhile can only make the size figure wrong, never the check below.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const std::uint64_t size = measure && ::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)
                                   ? sizeOf(data.nFileSizeHigh, data.nFileSizeLow)
                                   : 0;
    // A file that cannot be placed is kept: it might be anywhere.
    std::string final = placeAsNamed(file.get(), path);
    if (final.empty()) final = finalPathOf(file.get(), wide);
    if (final.empty()) return {Removal::Status::Failed, size};
    if (!allowed || !allowed(final)) return {Removal::Status::Refused, size};
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition))
        return {Removal::Status::Failed, size};
    const bool closed = ::CloseHandle(file.release()) != FALSE;  // the delete happens here
    return {Removal::Status::Deleted, size, alone && closed};
}

}  // namespace

Removal Win32Files::deleteFileIf(std::string_view path,
                                 const std::function<bool(std::string_view)>& allowed) {
    return deleteChecked(path, allowed, true);
}

// Deleting is mostly waiting for the file system (and under Wine for its server): a few threads side by side
// delete a long list in about two thirds of the time of one (measured under Wine on two cores: 0.20 ms a
// file on one thread, 0.15 on two, 0.125 on four, none better on six or eight).
std::vector<Removal> Win32Files::deleteFilesIf(std::span<const std::string> paths,
                                               const std::function<bool(std::string_view)>& allowed,
                                               const std::function<bool()>& stop) {
    std::vector<Removal> removals(paths.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    std::mutex stopMu;  // `stop` is the caller's: asked by one thread at a time
    const auto work = [&] {
        for (std::size_t i = next++; i < paths.size(); i = next++) {
            {
                std::lock_guard lock(stopMu);
                if (stopped || stop()) {
                    stopped = true;
                    return;
                }
            }
            removals[i] = deleteChecked(paths[i], allowed, false);  // the caller listed the sizes
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t threads = std::min<std::size_t>(kDeleteThreads, paths.size() / kFilesPerThread + 1);
    try {
        for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer helpers: the work is shared by those there are.
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    return removals;
}

}  // namespace xl::win32
