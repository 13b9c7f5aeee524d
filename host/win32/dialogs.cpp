#include <windows.h>

#include "host/win32/text.h"
#include "host/win32/threads.h"
#include "host/win32/ui_host.h"

namespace xl::win32 {

int UiHost::messageBox(std::string_view text, std::uint32_t style, std::optional<std::string_view> title) {
    // Once the program is ending (its window closed), a worker's box would have nothing to belong to and
    // would hold up the end until someone answers it: no box is shown, as if it could not be created.
    if (threads_.stopRequested()) return 0;
    // Owned by the main window while it exists, so the box stays above it and the window waits for the
    // answer.
    HWND owner = main_.load();
    if (owner != nullptr && !::IsWindow(owner)) owner = nullptr;
    std::wstring caption = title ? widen(*title) : std::wstring(kDefaultMessageBoxTitle);
    return ::MessageBoxW(owner, widen(text).c_str(), caption.c_str(), style);
}

}  // namespace xl::win32
