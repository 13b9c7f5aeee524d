// Unexpected faults: every one goes to the error log; the first one of the process is also shown to the user.
#include <windows.h>

#include "host/win32/fault_log.h"
#include "host/win32/text.h"
#include "host/win32/threads.h"
#include "host/win32/ui_host.h"

namespace xl::win32 {

namespace {

constexpr char kFaultBoxText[] = "程序内部错误";

}  // namespace

void UiHost::reportFault(std::string_view place, std::string_view reason) noexcept {
    if (!appendToFaultLog(place, reason))
        ::OutputDebugStringW(L"xiuling: a fault could not be written to the error log\n");
    // Once the program is ending, a box would hold up the end until someone answers it.
    if (threads_.stopRequested() || faultShown_.load()) return;
    try {
        std::string line = oneLine(reason);
        if (onUiThread()) {
            if (!faultShown_.exchange(true)) showFaultBox(line);
            return;
        }
        // A worker's fault is shown by the UI thread, in order with the writes the worker made before it; the
        // worker does not wait for the answer. With the window gone the program is ending: the log has it.
        if (main_.load() == nullptr || faultShown_.exchange(true)) return;
        onUiLater([this, line = std::move(line)] { showFaultBox(line); });
    } catch (const std::exception&) {
        // Out of memory for the box's text: the line in the log is all there is.
        ::OutputDebugStringW(L"xiuling: a fault could not be shown\n");
    }
}

void UiHost::showFaultBox(const std::string& reason) {
    if (threads_.stopRequested()) return;
    HWND owner = main_.load();
    std::wstring text = widen(kFaultBoxText);
    text += L"\r\n";
    text += widen(reason);
    ::MessageBoxW(owner, text.c_str(), kDefaultMessageBoxTitle, MB_OK | MB_ICONERROR);
}

}  // namespace xl::win32
