// Building the main window and its controls from the window definition, and showing one page of the tab
// control at a time.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdint>

#include "app/fault.h"
#include "host/win32/fault_log.h"
#include "host/win32/text.h"
#include "host/win32/trace.h"
#include "host/win32/ui_host.h"

namespace xl::win32 {

namespace {

HINSTANCE programInstance() {
    return ::GetModuleHandleW(nullptr);
}

// Group boxes and static texts leave their background to their class, which has none: what lay beneath shows
// through, and a changed caption is drawn over the old one. These controls erase with the brush they are
// given.
LRESULT CALLBACK erasingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                             DWORD_PTR brush) noexcept {
    if (message == WM_ERASEBKGND && brush != 0) {
        RECT r{};
        ::GetClientRect(hwnd, &r);
        ::FillRect(reinterpret_cast<HDC>(wParam), &r, reinterpret_cast<HBRUSH>(brush));
        return 1;
    }
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

// The program's own icon (the first icon resource of the exe) at the size the system asks for; the stock icon
// when the exe carries none.
HICON programIcon(int widthMetric, int heightMetric) {
    HANDLE icon =
        ::LoadImageW(programInstance(), MAKEINTRESOURCEW(1), IMAGE_ICON, ::GetSystemMetrics(widthMetric),
                     ::GetSystemMetrics(heightMetric), LR_DEFAULTCOLOR | LR_SHARED);
    return icon != nullptr ? static_cast<HICON>(icon) : ::LoadIconW(nullptr, IDI_APPLICATION);
}

// What the user is told when the main window cannot be made; the process then ends with -1.
constexpr wchar_t kStartWindowFailedText[] = L"无法创建程序主窗口。";

}  // namespace

int UiHost::pageOf(const ControlDef& def) const {
    Parent p = def.parent;
    for (int depth = 0; depth < 8 && p.id != definition_->window.id; ++depth) {
        if (p.page >= 0) return p.page;
        auto it = std::find_if(definition_->controls.begin(), definition_->controls.end(),
                               [&](const ControlDef& c) { return c.id == p.id; });
        if (it == definition_->controls.end()) break;
        p = it->parent;
    }
    return -1;
}

RECT UiHost::placement(const ControlDef& def) const {
    int x = def.rect.left, y = def.rect.top;
    ControlId parent = def.parent.id;
    for (int depth = 0; depth < 8 && parent != definition_->window.id; ++depth) {
        auto it = std::find_if(definition_->controls.begin(), definition_->controls.end(),
                               [&](const ControlDef& c) { return c.id == parent; });
        if (it == definition_->controls.end()) break;
        x += it->rect.left;
        y += it->rect.top;
        parent = it->parent.id;
    }
    return RECT{x, y, x + def.rect.width, y + def.rect.height};
}

bool UiHost::createControl(const ControlDef& def) {
    Control control{nullptr, &def, pageOf(def)};
    if (def.kind == ControlKind::Timer) {
        controls_[def.id] =
            control;  // no window: a timer of the main window, started once all controls exist
        return true;
    }

    const wchar_t* cls = L"STATIC";
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
    DWORD exStyle = 0;
    switch (def.kind) {
        case ControlKind::HyperlinkLabel:
            style |= SS_LEFT | SS_NOTIFY | SS_NOPREFIX;
            break;
        case ControlKind::Label:
            style |= SS_LEFT | SS_NOPREFIX;
            break;
        case ControlKind::Button:
            cls = L"BUTTON";
            style |= BS_PUSHBUTTON | WS_TABSTOP;
            break;
        case ControlKind::GroupBox:
            cls = L"BUTTON";
            style |= BS_GROUPBOX;
            break;
        case ControlKind::CheckBox:
            cls = L"BUTTON";
            style |= BS_AUTOCHECKBOX | WS_TABSTOP;
            break;
        case ControlKind::ProgressBar:
            cls = PROGRESS_CLASSW;
            break;
        case ControlKind::ListBox:
            cls = L"LISTBOX";
            style |= WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY;
            exStyle = WS_EX_CLIENTEDGE;
            break;
        case ControlKind::ReportList:
        case ControlKind::Grid:
            cls = WC_LISTVIEWW;
            style |= LVS_REPORT | LVS_SHOWSELALWAYS | WS_TABSTOP;
            if (def.kind == ControlKind::Grid) style |= LVS_SINGLESEL;
            exStyle = WS_EX_CLIENTEDGE;
            break;
        case ControlKind::Tree:
            cls = WC_TREEVIEWW;
            style |= TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_TABSTOP;
            exStyle = WS_EX_CLIENTEDGE;
            break;
        case ControlKind::Tab:
            cls = WC_TABCONTROLW;
            style |= WS_TABSTOP;
            break;
        case ControlKind::Window:
        case ControlKind::Timer:
            return false;
    }

    RECT r = scale_.rect(placement(def));
    HWND hwnd = ::CreateWindowExW(
        exStyle, cls, widen(def.caption).c_str(), style, r.left, r.top, r.right - r.left, r.bottom - r.top,
        main_.load(), reinterpret_cast<HMENU>(std::uintptr_t{def.id}), programInstance(), nullptr);
    if (hwnd == nullptr) return false;
    control.hwnd = hwnd;
    controls_[def.id] = control;
    byHwnd_[hwnd] = def.id;

    ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(def)), FALSE);
    // The link sits on the window, beside the tabs, on the window's own colour.
    if (def.kind == ControlKind::HyperlinkLabel)
        ::SetWindowSubclass(hwnd, &erasingProc, 1,
                            reinterpret_cast<DWORD_PTR>(::GetSysColorBrush(COLOR_BTNFACE)));

    switch (def.kind) {
        case ControlKind::ProgressBar: {
            int lo = def.rangeMin, hi = def.rangeMax > def.rangeMin ? def.rangeMax : 100;
            ::SendMessageW(hwnd, PBM_SETRANGE32, static_cast<WPARAM>(lo), hi);
            ::SendMessageW(hwnd, PBM_SETPOS, static_cast<WPARAM>(lo), 0);
            break;
        }
        case ControlKind::ReportList:
            ::SendMessageW(hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                           LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
            break;
        case ControlKind::Grid: {
            ::SendMessageW(hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
            int index = 0;
            for (const GridColumn& c : def.columns) {
                std::wstring title = widen(c.title);
                LVCOLUMNW column{};
                column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
                column.pszText = title.data();
                column.cx = scale_(c.width);
                column.iSubItem = index;
                ::SendMessageW(hwnd, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index++),
                               reinterpret_cast<LPARAM>(&column));
            }
            break;
        }
        case ControlKind::Tree: {
            std::vector<HTREEITEM>& items = trees_[def.id];
            for (const TreeItemDef& item : definition_->treeItems)
                addTreeItem(hwnd, items, item.parent, item.text);
            break;
        }
        case ControlKind::Tab: {
            int index = 0;
            for (std::string_view caption : definition_->pageCaptions) {
                std::wstring text = widen(caption);
                TCITEMW item{};
                item.mask = TCIF_TEXT;
                item.pszText = text.data();
                ::SendMessageW(hwnd, TCM_INSERTITEMW, static_cast<WPARAM>(index++),
                               reinterpret_cast<LPARAM>(&item));
            }
            break;
        }
        default:
            break;
    }
    return true;
}

void UiHost::addTreeItem(HWND tree, std::vector<HTREEITEM>& items, TreeItem parent, std::string_view text) {
    std::wstring wide = widen(text);
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent == kNoTreeItem ? TVI_ROOT : items[static_cast<std::size_t>(parent)];
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = wide.data();
    auto handle = reinterpret_cast<HTREEITEM>(
        ::SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    items.push_back(handle);  // kept even when null, so identifiers stay in step with additions
    // A parent shows its children: the information the program adds is meant to be seen at once. Expanding
    // lays the whole tree out again (milliseconds an item under Wine), so a parent is expanded once, when it
    // is not yet: asking is cheap.
    if (handle != nullptr && parent != kNoTreeItem &&
        !(::SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(insert.hParent), TVIS_EXPANDED) &
          TVIS_EXPANDED))
        ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(insert.hParent));
}

// Labels and group boxes on a page must blend with the page. Its colour depends on the system and its theme
// (classic Windows: the button face; Wine: white), so the tab control is asked to draw itself into a bitmap
// and the colour is read from the middle of the page.
void UiHost::samplePageBackground(HWND tab) {
    pageColour_ = ::GetSysColor(COLOR_BTNFACE);
    RECT r{};
    if (tab != nullptr && ::GetClientRect(tab, &r) && r.right > 0 && r.bottom > 0) {
        UniqueWindowDc screen = windowDc(tab);
        UniqueDc memory(screen ? ::CreateCompatibleDC(screen.get().dc) : nullptr);
        UniqueBitmap bitmap(screen ? ::CreateCompatibleBitmap(screen.get().dc, r.right, r.bottom) : nullptr);
        UniqueSelection selected = select(memory.get(), bitmap.get());
        if (selected) {
            ::SendMessageW(tab, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory.get()),
                           PRF_CLIENT | PRF_ERASEBKGND);
            COLORREF c = ::GetPixel(memory.get(), r.right / 2, r.bottom - r.bottom / 4);
            if (c != CLR_INVALID) pageColour_ = c;
        }
    }
    pageBrush_ = UniqueBrush(::CreateSolidBrush(pageColour_));
    for (const auto& [id, c] : controls_)
        if (c.hwnd != nullptr && c.page >= 0 &&
            (c.def->kind == ControlKind::GroupBox || c.def->kind == ControlKind::Label))
            ::SetWindowSubclass(c.hwnd, &erasingProc, 1, reinterpret_cast<DWORD_PTR>(pageBrush_.get()));
}

// The controls lie in the order of the definition (which is also the order the Tab key visits them), whatever
// order they were made in: each after the one before it in the definition. A control already on the screen
// keeps its place (moving it would paint it again); it was put in order among the others on the screen before
// they were shown. The tab control and the group box lie beneath the controls placed on them.
void UiHost::stackControls() {
    HWND previous = HWND_TOP;
    for (const ControlDef& c : definition_->controls) {
        HWND h = hwndOf(c.id);
        if (h == nullptr || h == main_.load()) continue;
        if (!::IsWindowVisible(h))
            ::SetWindowPos(h, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
        previous = h;
    }
    for (ControlKind kind : {ControlKind::GroupBox, ControlKind::Tab})
        for (const ControlDef& c : definition_->controls)
            if (HWND h = hwndOf(c.id); h != nullptr && c.kind == kind)
                ::SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void UiHost::showPage(int page) {
    HWND tab = nullptr;
    for (const ControlDef& c : definition_->controls)
        if (c.kind == ControlKind::Tab) tab = hwndOf(c.id);
    if (tab != nullptr && ::SendMessageW(tab, TCM_GETCURSEL, 0, 0) != page)
        ::SendMessageW(tab, TCM_SETCURSEL, static_cast<WPARAM>(page), 0);
    for (const auto& [id, control] : controls_) {
        if (control.hwnd == nullptr) continue;
        ::ShowWindow(control.hwnd, control.page < 0 || control.page == page ? SW_SHOWNA : SW_HIDE);
    }
}

bool UiHost::showStartWindow(const WindowDefinition& definition, EventSink& sink) {
    if (main_.load() != nullptr || definition_ != nullptr) return false;  // already shown once
    if (buildStartWindow(definition, sink)) return true;
    // A program whose window cannot be made says so instead of ending as if nothing happened. The failed
    // window's destruction left a quit behind, which would end the message box at once.
    MSG quit;
    ::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    ::MessageBoxW(nullptr, kStartWindowFailedText, L"Error", MB_OK | MB_ICONERROR);
    endProcess(-1);
    return false;
}

bool UiHost::buildStartWindow(const WindowDefinition& definition, EventSink& sink) {
    try {
        uiThread_ = ::GetCurrentThreadId();
        definition_ = &definition;
        sink_ = &sink;

        INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES |
                                                                   ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS |
                                                                   ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&icc);
        trace("window: common controls");

        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &UiHost::windowProc;
        wc.hInstance = programInstance();
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.hIcon = programIcon(SM_CXICON, SM_CYICON);
        wc.hIconSm = programIcon(SM_CXSMICON, SM_CYSMICON);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kWindowClass;
        if (::RegisterClassExW(&wc) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
        trace("window: class registered (icons loaded)");

        // A fixed frame: no sizing border, no maximise box. The definition's outer size holds a frame of 96
        // DPI; the client area inside it (at least the minimum) is what scales, and this DPI's frame goes
        // around it.
        const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
        const DWORD exStyle = WS_EX_CONTROLPARENT;
        const WindowDef& w = definition.window;
        auto outerAt = [&](const DpiScale& s) {
            RECT frame96 = outerAround(RECT{0, 0, 0, 0}, style, exStyle, kLayoutDpi);
            int clientWidth =
                std::max<int>(w.outer.width - (frame96.right - frame96.left), w.minClient.width);
            int clientHeight =
                std::max<int>(w.outer.height - (frame96.bottom - frame96.top), w.minClient.height);
            RECT outer = outerAround(s.rect(0, 0, clientWidth, clientHeight), style, exStyle, s.dpi());
            int left = s(w.outer.left), top = s(w.outer.top);
            return RECT{left, top, left + outer.right - outer.left, top + outer.bottom - outer.top};
        };
        scale_ = DpiScale(dpiOf(nullptr));
        RECT outer = outerAt(scale_);
        HWND hwnd = ::CreateWindowExW(exStyle, kWindowClass, widen(w.title).c_str(), style, outer.left,
                                      outer.top, outer.right - outer.left, outer.bottom - outer.top, nullptr,
                                      nullptr, programInstance(), this);
        if (hwnd == nullptr) return false;
        main_ = hwnd;
        trace("window: main window made");
        // On a monitor whose DPI differs from the main screen's, the window takes that monitor's.
        if (int dpi = dpiOf(hwnd); dpi != scale_.dpi()) {
            scale_ = DpiScale(dpi);
            outer = outerAt(scale_);
            ::SetWindowPos(hwnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (!createFonts()) {
            ::DestroyWindow(hwnd);
            return false;
        }
        trace("window: fonts");

        // What the first page shows (its controls and those of the window itself) is made and painted first:
        // the window is there for the user as early as it can be. The other pages' controls follow at once,
        // hidden, before any routine runs, so every routine finds every control.
        auto createControls = [&](bool firstPage) {
            for (const ControlDef& c : definition.controls) {
                const int page = pageOf(c);
                if ((page <= 0) != firstPage) continue;
                if (!createControl(c)) return false;
            }
            return true;
        };
        if (!createControls(true)) {
            ::DestroyWindow(hwnd);
            return false;
        }
        trace("window: first page's controls made");
        stackControls();
        showPage(0);
        ::ShowWindow(hwnd, SW_SHOWNORMAL);
        ::UpdateWindow(hwnd);
        trace("window: shown and painted");

        if (!createControls(false)) {
            ::DestroyWindow(hwnd);
            return false;
        }
        stackControls();
        trace("window: other pages' controls made");
        for (const ControlDef& c : definition.controls)
            if (c.kind == ControlKind::Tab) samplePageBackground(hwndOf(c.id));
        trace("window: page background");
        for (const ControlDef& c : definition.controls)
            if (c.kind == ControlKind::Timer && c.timerIntervalMs > 0)
                ::SetTimer(hwnd, c.id, static_cast<UINT>(c.timerIntervalMs), nullptr);

        deliver(definition.window.id, Event::Created);
        trace("window: creation routine done");
        return true;
    } catch (...) {
        // The window is not made: showStartWindow tells the user and ends the program, so the reason only
        // goes to the log (a second box would say the same).
        appendToFaultLog("start window", currentExceptionText());
        return false;
    }
}

}  // namespace xl::win32
