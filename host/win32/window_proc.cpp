// The main window's procedure: the events of the window and its controls, delivered to the program's routines
// by control identifier, and the window's own drawing and closing.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include "app/fault.h"
#include "host/win32/text.h"
#include "host/win32/threads.h"
#include "host/win32/ui_host.h"

namespace xl::win32 {

void UiHost::deliver(ControlId control, Event event) {
    if (sink_ == nullptr || closing_.load()) return;
    sink_->deliver(control, event);
}

LRESULT CALLBACK UiHost::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    auto* self = reinterpret_cast<UiHost*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        self = static_cast<UiHost*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (self == nullptr) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    try {
        return self->handle(hwnd, message, wParam, lParam);
    } catch (...) {
        // Nothing unwinds out of a window procedure. The program goes on: this message is handled no further,
        // and every control and the loop are still as the system keeps them.
        self->reportFault("window procedure", currentExceptionText());
        return 0;
    }
}

LRESULT UiHost::handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kRunOnUiMessage:
            // A worker's read or box: it sees every write it queued before.
            applyQueuedWrites();
            (*reinterpret_cast<const std::function<void()>*>(lParam))();
            return 1;
        case kApplyWritesMessage: {
            // A slice at a time: a worker that writes faster than the controls take it must not keep the
            // window from answering (a window that answers nothing for seconds is taken for hung). The slice
            // also ends as soon as anything else waits for the window, a close above all: while it runs the
            // wake-up stays taken, so what waits is never a worker's. The rest follows the waiting message.
            const DWORD start = ::GetTickCount();
            int applied = 0;
            const auto timeUp = [start, &applied] {
                if (::GetTickCount() - start >= kApplySliceMs) return true;
                return ++applied % kApplyCheckEvery == 0 &&
                       HIWORD(::GetQueueStatus(QS_POSTMESSAGE | QS_SENDMESSAGE | QS_INPUT)) != 0;
            };
            if (writes_.applyUntil(timeUp) && !::PostMessageW(hwnd, kApplyWritesMessage, 0, 0))
                writes_.woken();
            return 0;
        }
        case WM_COMMAND:
            if (lParam != 0) onCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            return 0;
        case WM_NOTIFY:
            if (lParam == 0) return 0;
            // Emptying a list: no notice per row is wanted (one message for each of thousands of rows).
            if (reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(LVN_DELETEALLITEMS))
                return TRUE;
            onNotify(*reinterpret_cast<const NMHDR*>(lParam));
            return 0;
        case WM_CONTEXTMENU: {
            // A control's own menu request, or the tree's right click, which the tree turns into this message
            // when nobody takes its NM_RCLICK; both reach the main window through DefWindowProc.
            auto it = byHwnd_.find(reinterpret_cast<HWND>(wParam));
            const Control* c = it == byHwnd_.end() ? nullptr : find(it->second);
            if (c == nullptr) break;
            onContextMenu(*c, lParam);
            return 0;
        }
        case WM_TIMER: {
            if (wParam == kPaintTimer) {
                paintDeferred(true);
                return 0;
            }
            const Control* c = find(static_cast<ControlId>(wParam));
            if (c != nullptr && c->def->kind == ControlKind::Timer) deliver(c->def->id, Event::Tick);
            return 0;
        }
        case WM_CTLCOLORSTATIC: {
            auto it = byHwnd_.find(reinterpret_cast<HWND>(lParam));
            const Control* c = it == byHwnd_.end() ? nullptr : find(it->second);
            if (c == nullptr) break;
            HDC dc = reinterpret_cast<HDC>(wParam);
            if (c->def->kind == ControlKind::CheckBox) {
                // It sits in the tab strip beside the link: the strip's colour, not the page's.
                ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
                return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
            }
            if (c->def->kind == ControlKind::HyperlinkLabel) {
                ::SetTextColor(dc, RGB(0, 0, 204));
                ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
                return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
            }
            if (c->page >= 0 && pageBrush_ &&
                (c->def->kind == ControlKind::Label || c->def->kind == ControlKind::GroupBox)) {
                ::SetBkColor(dc, pageColour_);
                return reinterpret_cast<LRESULT>(pageBrush_.get());
            }
            break;
        }
        case WM_SETCURSOR: {
            auto it = byHwnd_.find(reinterpret_cast<HWND>(wParam));
            const Control* c = it == byHwnd_.end() ? nullptr : find(it->second);
            if (c == nullptr || c->def->kind != ControlKind::HyperlinkLabel) break;
            ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        case WM_DPICHANGED:
            rescale(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_CLOSE:
            // Stop means stop: the workers are told now, before the window is taken down, so a clean-up or an
            // installation ends after the step at hand, not after whatever the window still had to do.
            closing_ = true;
            threads_.requestStop();
            ::DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            closing_ = true;
            for (const auto& [id, c] : controls_)
                if (c.def->kind == ControlKind::Timer) ::KillTimer(hwnd, id);
            // From here on control calls find nothing and do nothing; writes still queued are dropped.
            main_ = nullptr;
            writes_.clear();
            controls_.clear();
            byHwnd_.clear();
            trees_.clear();
            ::PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

void UiHost::onCommand(HWND from, int code) {
    auto it = byHwnd_.find(from);
    if (it == byHwnd_.end()) return;
    const Control* c = find(it->second);
    if (c == nullptr) return;
    if ((c->def->kind == ControlKind::Button || c->def->kind == ControlKind::CheckBox) &&
        code == BN_CLICKED) {
        // A disabled button's click is never delivered, even one that another program sends.
        if (::IsWindowEnabled(from)) deliver(c->def->id, Event::Click);
    } else if (c->def->kind == ControlKind::HyperlinkLabel && code == STN_CLICKED) {
        if (!c->def->address.empty())
            ::ShellExecuteW(main_.load(), L"open", widen(c->def->address).c_str(), nullptr, nullptr,
                            SW_SHOWNORMAL);
        deliver(c->def->id, Event::SharedFirst);
    }
}

void UiHost::onNotify(const NMHDR& header) {
    auto it = byHwnd_.find(header.hwndFrom);
    if (it == byHwnd_.end()) return;
    const Control* c = find(it->second);
    if (c == nullptr) return;
    if (c->def->kind == ControlKind::Tab && header.code == static_cast<UINT>(TCN_SELCHANGE)) {
        int page = static_cast<int>(::SendMessageW(header.hwndFrom, TCM_GETCURSEL, 0, 0));
        showPage(page);
        deliver(c->def->id, Event::PageChanged);
    } else if (c->def->kind == ControlKind::Tree && header.code == static_cast<UINT>(TVN_SELCHANGEDW)) {
        deliver(c->def->id, Event::TreeFirst);
    }
}

const UiHost::Control* UiHost::find(ControlId id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : &it->second;
}

HWND UiHost::hwndOf(ControlId id) const {
    if (definition_ != nullptr && id == definition_->window.id) return main_.load();
    const Control* c = find(id);
    return c == nullptr ? nullptr : c->hwnd;
}

HWND UiHost::hwndOf(ControlId id, ControlKind kind) const {
    const Control* c = find(id);
    return c == nullptr || c->def->kind != kind ? nullptr : c->hwnd;
}

}  // namespace xl::win32
