// findlist.exe PATTERN...: what the system's own FindFirstFileW/FindNextFileW match for each pattern, so a
// test can hold the program's deletions against Windows' wildcard rules rather than against a rule of its
// own. One line per match, UTF-8: "<argument index>\t<attributes>\t<short name>\t<name>", the short name
// empty when the system made none; "." and ".." are left out.
#include <windows.h>

#include <string>

#include "host/win32/text.h"

int wmain(int argc, wchar_t** argv) {
    std::string out;
    for (int i = 1; i < argc; ++i) {
        WIN32_FIND_DATAW data{};
        HANDLE search = FindFirstFileW(argv[i], &data);
        if (search == INVALID_HANDLE_VALUE) continue;
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            out += std::to_string(i) + "\t" + std::to_string(data.dwFileAttributes) + "\t" +
                   xl::win32::narrow(data.cAlternateFileName) + "\t" + xl::win32::narrow(data.cFileName) +
                   "\n";
        } while (FindNextFileW(search, &data));
        FindClose(search);
    }
    // Raw bytes: the console's code page must not touch the names.
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    return 0;
}
