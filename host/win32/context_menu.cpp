// Context menus: the event of a control's menu request, and the popup menu a routine then asks for, shown at
// the place of the request.
#include <windows.h>

#include <commctrl.h>
#include <windowsx.h>

#include <cstring>
#include <vector>

#include "host/win32/text.h"
#include "host/win32/threads.h"
#include "host/win32/ui_host.h"
#include "host/win32/unique.h"

namespace xl::win32 {

void UiHost::onContextMenu(const Control& control, LPARAM lParam) {
    // The menu key and Shift+F10 give -1: the menu then belongs at the control's current item, not at a mouse
    // that may be anywhere.
    const bool keyboard = lParam == -1;
    menuPlace_ = keyboard ? keyboardMenuPlace(control) : POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    deliver(control.def->id, Event::ContextMenu);
    menuPlace_.reset();
}

POINT UiHost::keyboardMenuPlace(const Control& control) const {
    POINT place{0, 0};  // the control's top-left corner when it has no visible current item
    if (control.def->kind == ControlKind::Tree) {
        auto selected =
            reinterpret_cast<HTREEITEM>(::SendMessageW(control.hwnd, TVM_GETNEXTITEM, TVGN_CARET, 0));
        RECT item{};
        // TVM_GETITEMRECT takes the item in the rectangle's first bytes.
        std::memcpy(&item, &selected, sizeof selected);
        RECT client{};
        ::GetClientRect(control.hwnd, &client);
        if (selected != nullptr &&
            ::SendMessageW(control.hwnd, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&item)) != FALSE &&
            item.bottom > 0 && item.bottom <= client.bottom)
            place = {item.left, item.bottom};  // below the item's text, as Explorer places it
    }
    ::ClientToScreen(control.hwnd, &place);
    return place;
}

bool UiHost::contextMenuKeystroke(const MSG& msg) {
    if ((msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) || msg.wParam != VK_F10 ||
        (::GetKeyState(VK_SHIFT) & 0x8000) == 0 || (::GetKeyState(VK_MENU) & 0x8000) != 0)
        return false;
    if (byHwnd_.find(msg.hwnd) == byHwnd_.end()) return false;
    // As the system's default handling does it: the control hears the request first, and passes it on to the
    // main window unless it has a menu of its own. Consumed, so that no second request follows from it.
    ::SendMessageW(msg.hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(msg.hwnd), -1);
    return true;
}

int UiHost::popupMenu(std::span<const std::string_view> items) {
    if (threads_.stopRequested()) return -1;
    std::vector<std::wstring> texts;
    for (std::string_view item : items) texts.push_back(widen(item));
    // Command identifiers are the positions from 1: 0 is what TrackPopupMenuEx gives for a dismissal, and
    // what onUi gives once the window is gone.
    const auto command = onUi([&]() -> UINT_PTR {
        HWND owner = main_.load();
        if (owner == nullptr || !::IsWindow(owner) || threads_.stopRequested()) return 0;
        UniqueMenu menu(::CreatePopupMenu());
        if (!menu) return 0;
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (!::AppendMenuW(menu.get(), MF_STRING, i + 1, texts[i].c_str())) return 0;
        POINT place{};
        if (menuPlace_) {
            place = *menuPlace_;
        } else if (!::GetCursorPos(&place)) {
            return 0;
        }
        // TPM_RETURNCMD: the choice comes back here instead of as a WM_COMMAND that no control sent.
        const UINT flags = TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY;
        return static_cast<UINT_PTR>(::TrackPopupMenuEx(menu.get(), flags, place.x, place.y, owner, nullptr));
    });
    return command >= 1 && command <= texts.size() ? static_cast<int>(command - 1) : -1;
}

}  // namespace xl::win32
