// xl_runctl.exe: a small helper that ./run.sh uses under Wine to work the running program from outside.
//   xl_runctl wait SECONDS   wait until the main window and its controls exist; exit 0, or 1 on timeout
//   xl_runctl page N         select page N as a user would (the tab control notifies the program itself),
//                            wait until the page is drawn; exit 0 when page N is selected and shown
//   xl_runctl rect           print the main window's outer rectangle as "WxH+X+Y"
//   xl_runctl close          ask the main window to close (WM_CLOSE)
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cwchar>

#include "host/win32/ui_host.h"
#include "window/definition.h"

namespace {

HWND mainWindow() {
    return ::FindWindowW(xl::win32::kWindowClass, L"岫灵助手1.0");
}

HWND control(HWND main, xl::ControlId id) {
    return ::GetDlgItem(main, static_cast<int>(id));
}

// The first visible-by-page control of each page: the one that shows the page is drawn.
xl::ControlId pageWitness(int page) {
    for (const xl::ControlDef& c : xl::kControls)
        if (c.parent.id == xl::ctl::高级选择夹1 && c.parent.page == page && c.kind != xl::ControlKind::Timer)
            return c.id;
    return 0;
}

int waitForWindow(double seconds) {
    DWORD deadline = ::GetTickCount() + static_cast<DWORD>(seconds * 1000);
    for (;;) {
        HWND main = mainWindow();
        if (main != nullptr && ::IsWindowVisible(main) && control(main, xl::ctl::高级选择夹1) != nullptr &&
            control(main, xl::ctl::树型框1) != nullptr)
            return 0;
        if (static_cast<LONG>(::GetTickCount() - deadline) >= 0) return 1;
        ::Sleep(50);
    }
}

int selectPage(int page) {
    HWND main = mainWindow();
    if (main == nullptr) return 1;
    HWND tab = control(main, xl::ctl::高级选择夹1);
    HWND witness = control(main, pageWitness(page));
    if (tab == nullptr || witness == nullptr) return 1;
    // TCM_SETCURFOCUS makes the tab control send TCN_SELCHANGE to the program, as a click would.
    ::SendMessageW(tab, TCM_SETCURFOCUS, static_cast<WPARAM>(page), 0);
    DWORD deadline = ::GetTickCount() + 5000;
    while (::SendMessageW(tab, TCM_GETCURSEL, 0, 0) != page || !::IsWindowVisible(witness)) {
        if (static_cast<LONG>(::GetTickCount() - deadline) >= 0) return 1;
        ::Sleep(20);
    }
    ::RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    std::wstring_view command = argv[1];
    if (command == L"wait") return waitForWindow(argc > 2 ? std::wcstod(argv[2], nullptr) : 30.0);
    if (command == L"page" && argc > 2)
        return selectPage(static_cast<int>(std::wcstol(argv[2], nullptr, 10)));
    HWND main = mainWindow();
    if (main == nullptr) return 1;
    if (command == L"rect") {
        RECT r{};
        ::GetWindowRect(main, &r);
        std::printf("%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
        return 0;
    }
    if (command == L"close") return ::PostMessageW(main, WM_CLOSE, 0, 0) ? 0 : 1;
    return 2;
}
