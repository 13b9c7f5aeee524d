// The place check: the system's name of an open file against the path it was opened by, and the slow exact
// naming when the two may differ.
#include "host/win32/opened_place.h"

#include <winternl.h>

#include <cwchar>
#include <memory>

#include "host/win32/long_path.h"
#include "host/win32/text.h"

namespace xl::win32 {

namespace {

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

// The path the file system gives the open file: long names, links followed, in the plain form. Empty when it
// cannot tell.
std::string finalPathOf(HANDLE file, std::string_view openedAs) {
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
    return pathWithoutLinks(apiPath(openedAs));
}

// The kernel's name of the open file: "\??\C:\..." under Wine, "\Device\HarddiskVolume3\..." under Windows.
// The system's own object name, held with the open file: one short query, where the file-name query costs
// four times as long under Wine (0.05 ms against 0.2). Empty when it cannot tell.
std::wstring objectNameOf(HANDLE file) {
    struct ObjectName {
        UNICODE_STRING name;
    };
    constexpr auto kObjectNameInformation = static_cast<OBJECT_INFORMATION_CLASS>(1);
    // Most names fit the first buffer, on the stack; a longer one is asked again with room for the longest.
    constexpr ULONG kShort = sizeof(ObjectName) + 1024 * sizeof(wchar_t);
    constexpr ULONG kLongest = sizeof(ObjectName) + 65536 * sizeof(wchar_t);
    alignas(ObjectName) std::byte shortBuffer[kShort];
    std::unique_ptr<std::byte[]> longBuffer;
    std::byte* buffer = shortBuffer;
    ULONG length = 0;
    NTSTATUS status = ::NtQueryObject(file, kObjectNameInformation, buffer, kShort, &length);
    if (!NT_SUCCESS(status)) {
        // Too small a buffer is told by one of three codes, depending on the system.
        constexpr NTSTATUS kBufferOverflow = static_cast<NTSTATUS>(0x80000005);
        constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);
        constexpr NTSTATUS kBufferTooSmall = static_cast<NTSTATUS>(0xC0000023);
        if (status != kBufferOverflow && status != kInfoLengthMismatch && status != kBufferTooSmall)
            return {};
        longBuffer = std::make_unique_for_overwrite<std::byte[]>(kLongest);
        buffer = longBuffer.get();
        if (!NT_SUCCESS(::NtQueryObject(file, kObjectNameInformation, buffer, kLongest, &length))) return {};
    }
    const UNICODE_STRING& name = reinterpret_cast<const ObjectName*>(buffer)->name;
    return {name.Buffer, name.Length / sizeof(wchar_t)};
}

bool sameText(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                          static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// True when the open file lies exactly where `path` (a full "X:\..." path with long names) says: the system's
// name of the open file, compared with the path's, either as a drive ("\??\X:\...") or as the drive's device
// and the path within it. Naming the file in the plain form costs a query of every drive letter (milliseconds
// a file under Wine); any difference (a link or junction on the way, a short name, a folder another volume is
// mounted on) gives false, and the file is named the slow way.
bool liesWhereNamed(HANDLE file, std::string_view path) {
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return false;
    // Windows keeps a short name ("PROGRA~1") in the name of a file opened by it: a path that may hold one
    // is named the slow way, which gives the long names.
    if (path.find('~') != std::string_view::npos) return false;
    const std::wstring named = objectNameOf(file);
    if (named.empty()) return false;
    const std::wstring wide = widen(path);
    if (sameText(named, L"\\??\\" + wide)) return true;
    // Under Windows: the device the drive letter stands for, then the path within it.
    const std::wstring drive = wide.substr(0, 2);
    std::wstring device(MAX_PATH, L'\0');
    if (::QueryDosDeviceW(drive.c_str(), device.data(), MAX_PATH) == 0) return false;
    device.resize(wcslen(device.c_str()));
    return !device.empty() && sameText(named, device + wide.substr(2));
}

}  // namespace

std::string openedPlace(HANDLE file, std::string_view path) {
    if (liesWhereNamed(file, path)) return std::string(path);
    return finalPathOf(file, path);
}

}  // namespace xl::win32
