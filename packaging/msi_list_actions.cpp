// The MSI's custom actions, which keep a clean-up list the user has edited when the program is removed (or
// replaced by a newer version), as the NSIS uninstaller keeps it. Windows Installer has no rule of its own
// for "remove unless changed": its rule for unversioned files judges by dates (and only when installing), and
// a permanent component would leave the list, and the installer's record of it, behind even when unchanged.
//
// So the list is an ordinary file of the package, and around RemoveFiles two deferred actions (not
// impersonated: the folder is under Program Files) step in: KeepEditedList, before it, moves a list whose
// content differs from the shipped one (Windows Installer's file hash, MsiGetFileHash, against the one the
// build wrote into the package) aside to "filelist.edb.kept", where RemoveFiles does not look;
// RestoreKeptList, after it, moves it back. An unchanged list goes with the program. Any failure leaves the
// list where it is and lets the removal go on: failing an uninstall over a text file would leave the machine
// worse off.
//
// CustomActionData: KeepEditedList "<full path of the list>|<four hash parts, comma-separated>",
// RestoreKeptList "<full path of the list>".
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <cstdlib>
#include <string>

namespace {

constexpr wchar_t kKeptSuffix[] = L".kept";

std::wstring actionData(MSIHANDLE install) {
    DWORD size = 0;
    wchar_t empty[1] = {};
    if (MsiGetPropertyW(install, L"CustomActionData", empty, &size) != ERROR_MORE_DATA) return {};
    std::wstring value(size + 1, L'\0');
    size = static_cast<DWORD>(value.size());
    if (MsiGetPropertyW(install, L"CustomActionData", value.data(), &size) != ERROR_SUCCESS) return {};
    value.resize(size);
    return value;
}

bool parseHash(const std::wstring& text, ULONG (&parts)[4]) {
    const wchar_t* p = text.c_str();
    for (int i = 0; i < 4; ++i) {
        wchar_t* end = nullptr;
        const long long value = std::wcstoll(p, &end, 10);
        if (end == p || value < 0 || value > 0xFFFFFFFFll) return false;
        parts[i] = static_cast<ULONG>(value);
        p = end;
        if (i < 3 && *p++ != L',') return false;
    }
    return *p == L'\0';
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall KeepEditedList(MSIHANDLE install) {
    const std::wstring data = actionData(install);
    const auto bar = data.rfind(L'|');
    ULONG shipped[4];
    if (bar == std::wstring::npos || !parseHash(data.substr(bar + 1), shipped)) return ERROR_SUCCESS;
    const std::wstring list = data.substr(0, bar);

    MSIFILEHASHINFO hash{};
    hash.dwFileHashInfoSize = sizeof hash;
    if (MsiGetFileHashW(list.c_str(), 0, &hash) != ERROR_SUCCESS)
        return ERROR_SUCCESS;  // no list: nothing to keep
    bool edited = false;
    for (int i = 0; i < 4; ++i) edited = edited || hash.dwData[i] != shipped[i];
    if (edited) MoveFileExW(list.c_str(), (list + kKeptSuffix).c_str(), MOVEFILE_REPLACE_EXISTING);
    return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall RestoreKeptList(MSIHANDLE install) {
    const std::wstring list = actionData(install);
    if (!list.empty()) MoveFileExW((list + kKeptSuffix).c_str(), list.c_str(), 0);
    return ERROR_SUCCESS;
}
