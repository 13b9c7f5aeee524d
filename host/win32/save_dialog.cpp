// The system's standard "save as" dialog.
#include <windows.h>

#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "host/win32/text.h"
#include "host/win32/threads.h"
#include "host/win32/ui_host.h"

namespace xl::win32 {

namespace {

// "*.txt" -> "txt": added by the dialog to a name typed without an extension. None for "*.*" and the like.
std::wstring defaultExtension(std::span<const FileType> types) {
    if (types.empty()) return {};
    std::string_view pattern = types.front().pattern;
    if (!pattern.starts_with("*.")) return {};
    pattern.remove_prefix(2);
    if (pattern.empty() || pattern.find_first_of("*?;.") != std::string_view::npos) return {};
    return widen(pattern);
}

}  // namespace

std::optional<std::string> UiHost::saveFileName(std::string_view defaultName,
                                                std::span<const FileType> types) {
    if (threads_.stopRequested()) return std::nullopt;
    // Pairs of NUL-ended texts, the list ended by one more NUL (the one c_str() adds).
    std::wstring filter;
    for (const FileType& type : types) {
        filter += widen(type.description);
        filter += L'\0';
        filter += widen(type.pattern);
        filter += L'\0';
    }
    const std::wstring extension = defaultExtension(types);
    const std::wstring name = widen(defaultName);
    return onUi([&]() -> std::optional<std::string> {
        HWND owner = main_.load();
        if (owner == nullptr || !::IsWindow(owner) || threads_.stopRequested()) return std::nullopt;
        // Room for the longest path the system takes, so a deep folder never makes the dialog fail.
        std::vector<wchar_t> file(32768, L'\0');
        name.copy(file.data(), std::min(name.size(), file.size() - 1));
        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = owner;
        dialog.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
        dialog.nFilterIndex = 1;
        dialog.lpstrFile = file.data();
        dialog.nMaxFile = static_cast<DWORD>(file.size());
        dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
        // Asks before replacing a file; NOCHANGEDIR: the program's current folder stays where it was.
        dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                       OFN_HIDEREADONLY | OFN_NOREADONLYRETURN;
        // False for a cancel and for a dialog that could not be shown alike: either way nothing is saved.
        if (!::GetSaveFileNameW(&dialog)) return std::nullopt;
        return narrow(file.data());
    });
}

}  // namespace xl::win32
