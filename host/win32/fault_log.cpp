#include "host/win32/fault_log.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <mutex>

#include "host/win32/text.h"
#include "host/win32/unique.h"

namespace xl::win32 {

namespace {

constexpr wchar_t kFolderName[] = L"Xiuling";
constexpr wchar_t kFileName[] = L"error.log";

// The user's local application-data folder, e.g. C:\Users\NAME\AppData\Local; empty when the system has none.
std::wstring localAppData() {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)) && path != nullptr)
        folder = path;
    ::CoTaskMemFree(path);
    return folder;
}

// Two threads that fail at once write whole lines, one after the other.
std::mutex g_writing;

}  // namespace

std::string oneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // the LF makes the space
        line += c == '\r' || c == '\n' || c == '\t' ? ' ' : c;
    }
    return line;
}

std::string faultLine(std::string_view place, std::string_view reason) {
    SYSTEMTIME t{};
    ::GetLocalTime(&t);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    std::string line = stamp;
    line += '\t';
    line += oneLine(place);
    line += '\t';
    line += oneLine(reason);
    line += "\r\n";
    return line;
}

bool appendToFaultLog(std::string_view place, std::string_view reason) noexcept {
    try {
        std::wstring folder = localAppData();
        if (folder.empty()) return false;
        folder += L'\\';
        folder += kFolderName;
        if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        const std::string line = faultLine(place, reason);
        std::lock_guard lock(g_writing);
        // Append-only access: each write lands at the end of the file, whatever else has it open.
        UniqueFile file(::CreateFileW((folder + L'\\' + kFileName).c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        DWORD written = 0;
        return ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
               written == line.size();
    } catch (const std::exception&) {
        // Out of memory while composing the line: the fault cannot be logged, and the caller says so.
        return false;
    }
}

}  // namespace xl::win32
