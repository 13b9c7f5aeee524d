#include <windows.h>

#include "host/win32/text.h"
#include "host/win32/threads.h"
#include "host/win32/ui_host.h"

namespace xl::win32 {

int UiHost::messageBox(std::string_view text, std::uint32_t style, std::optional<std::string_view> title) {
    // Once the program is ending (its window closed), a worker's box would have nothing to belong to and
    // would hold up the end until someone answers it: no box is shown, as if it could not be created.
    if (threads_.stopRequested()) return 0;
    std::wstring wideText = widen(text);
    std::wstring caption = title ? widen(*title) : std::wstring(kDefaultMessageBoxTitle);
    // Shown by the UI thread (a worker waits for the answer there), owned by the main window while it exists,
    // so the box stays above the window and the window waits for the answer. The stop is looked at again on
    // the UI thread: the program may have begun to end while the worker's call was on its way.
    return onUi([&] {
        if (threads_.stopRequested()) return 0;
        paintDeferred(true);  // the box waits for the user: everything so far is shown behind it
        HWND owner = main_.load();
        if (owner != nullptr && !::IsWindow(owner)) owner = nullptr;
        return ::MessageBoxW(owner, wideText.c_str(), caption.c_str(), style);
    });
}

}  // namespace xl::win32
