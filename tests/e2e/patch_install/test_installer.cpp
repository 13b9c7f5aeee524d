// A stand-in patch installer for the end-to-end tests. It appends the command line it was started with, and
// the exit code it is about to end with, to C:\xltest\installs.log, then ends with that code. The tests serve
// one signed copy of it under many names, so the name says what to do: "-exit3010" in the file name ends with
// 3010 (default 0).
#include <windows.h>

#include <string>
#include <string_view>

#include "host/win32/text.h"

namespace {

using xl::win32::narrow;

DWORD exitCodeFromName() {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring_view path(self, n < MAX_PATH ? n : 0);
    std::wstring_view name = path.substr(path.find_last_of(L'\\') + 1);
    std::size_t at = name.find(L"-exit");
    if (at == std::wstring_view::npos) return 0;
    DWORD code = 0;
    for (wchar_t c : name.substr(at + 5)) {
        if (c < L'0' || c > L'9') break;
        code = code * 10 + static_cast<DWORD>(c - L'0');
    }
    return code;
}

void record(DWORD exitCode) {
    CreateDirectoryW(L"C:\\xltest", nullptr);
    HANDLE file =
        CreateFileW(L"C:\\xltest\\installs.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string line = narrow(GetCommandLineW()) + "\t" + std::to_string(exitCode) + "\n";
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

int wmain() {
    DWORD code = exitCodeFromName();
    record(code);
    return static_cast<int>(code);
}
