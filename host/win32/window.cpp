// Building the main window from the definition, delivering its events, the message loop and the program's
// end.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>

#include "host/win32/dpi.h"
#include "host/win32/text.h"
#include "host/win32/threads.h"
#include "host/win32/ui_host.h"

namespace xl::win32 {

namespace {

// A control call from another thread: lParam points to the std::function to run on the UI thread.
constexpr UINT kRunOnUiMessage = WM_APP + 1;

// How long the end of the program waits for workers to stop.
constexpr DWORD kWorkerGraceMs = 5000;

HINSTANCE programInstance() {
    return ::GetModuleHandleW(nullptr);
}

// lfHeight as LOGFONT has it: negative for a character height, positive for a cell height.
UniqueFont makeFont(int lfHeight, int weight, int charset, std::wstring_view face, bool underline = false) {
    return UniqueFont(::CreateFontW(lfHeight, 0, 0, 0, weight, FALSE, underline ? TRUE : FALSE, FALSE,
                                    static_cast<DWORD>(charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                    DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                    std::wstring(face).c_str()));
}

// The default control font: the Chinese UI face at 9 points with the GB2312 character set, which renders on
// any Windows and under Wine (where SimSun is replaced by an installed Chinese face).
constexpr wchar_t kDefaultFace[] = L"SimSun";
constexpr int kDefaultPoints = 9;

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

bool UiHost::createFonts() {
    int height = -::MulDiv(kDefaultPoints, scale_.dpi(), 72);
    defaultFont_ = makeFont(height, FW_NORMAL, GB2312_CHARSET, kDefaultFace);
    linkFont_ = makeFont(height, FW_NORMAL, GB2312_CHARSET, kDefaultFace, true);
    return static_cast<bool>(defaultFont_);
}

HFONT UiHost::fontFor(const ControlDef& def) {
    if (!def.font.isDefault()) {
        // The definition's heights are cell heights: with the face it was designed for (which has no internal
        // leading) they equal the character height, and a substitute face with leading still fits its
        // control.
        UniqueFont own =
            makeFont(scale_(def.font.height), def.font.weight, def.font.charset, widen(def.font.face));
        if (own) return (ownFonts_[def.id] = std::move(own)).get();
    }
    return def.kind == ControlKind::HyperlinkLabel ? linkFont_.get() : defaultFont_.get();
}

// The window moved to a monitor of another DPI (or that monitor's scale changed): every rectangle, font and
// column width is laid out again for the new DPI, and the window takes the rectangle Windows suggests.
void UiHost::rescale(int dpi, const RECT* suggested) {
    HWND main = main_.load();
    if (main == nullptr || dpi <= 0 || dpi == scale_.dpi()) return;
    const DpiScale before = scale_;
    scale_ = DpiScale(dpi);

    // The old fonts stay alive until every control has let go of them.
    UniqueFont oldDefault = std::move(defaultFont_), oldLink = std::move(linkFont_);
    std::map<ControlId, UniqueFont> oldOwn;
    oldOwn.swap(ownFonts_);
    if (!createFonts()) {
        defaultFont_ = std::move(oldDefault);
        linkFont_ = std::move(oldLink);
    }

    if (suggested != nullptr)
        ::SetWindowPos(main, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    for (const auto& [id, c] : controls_) {
        if (c.hwnd == nullptr) continue;
        RECT r = scale_.rect(placement(*c.def));
        ::SetWindowPos(c.hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        ::SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(*c.def)), TRUE);
        if (c.def->kind == ControlKind::ReportList || c.def->kind == ControlKind::Grid) {
            HWND header = reinterpret_cast<HWND>(::SendMessageW(c.hwnd, LVM_GETHEADER, 0, 0));
            int columns =
                header != nullptr ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
            for (int i = 0; i < columns; ++i) {
                int width =
                    static_cast<int>(::SendMessageW(c.hwnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0));
                ::SendMessageW(c.hwnd, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i),
                               ::MulDiv(width, scale_.dpi(), before.dpi()));
            }
        }
    }
    ::InvalidateRect(main, nullptr, TRUE);
}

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
    // A parent shows its children: the information the program adds is meant to be seen at once.
    if (handle != nullptr && parent != kNoTreeItem)
        ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(insert.hParent));
}

// Labels and group boxes on a page must blend with the page. Its colour depends on the system and its theme
// (classic Windows: the button face; Wine: white), so the tab control is asked to draw itself into a bitmap
// and the colour is read from the middle of the page.
void UiHost::samplePageBackground(HWND tab) {
    pageColour_ = ::GetSysColor(COLOR_BTNFACE);
    RECT r{};
    if (tab != nullptr && ::GetClientRect(tab, &r) && r.right > 0 && r.bottom > 0) {
        HDC screen = ::GetDC(tab);
        HDC memory = ::CreateCompatibleDC(screen);
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, r.right, r.bottom);
        if (memory != nullptr && bitmap != nullptr) {
            HGDIOBJ old = ::SelectObject(memory, bitmap);
            ::SendMessageW(tab, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory),
                           PRF_CLIENT | PRF_ERASEBKGND);
            COLORREF c = ::GetPixel(memory, r.right / 2, r.bottom - r.bottom / 4);
            if (c != CLR_INVALID) pageColour_ = c;
            ::SelectObject(memory, old);
        }
        if (bitmap != nullptr) ::DeleteObject(bitmap);
        if (memory != nullptr) ::DeleteDC(memory);
        ::ReleaseDC(tab, screen);
    }
    pageBrush_ = UniqueBrush(::CreateSolidBrush(pageColour_));
    for (const auto& [id, c] : controls_) {
        if (c.hwnd == nullptr) continue;
        HBRUSH brush = nullptr;
        if (c.def->kind == ControlKind::HyperlinkLabel) brush = ::GetSysColorBrush(COLOR_BTNFACE);
        if (c.page >= 0 && (c.def->kind == ControlKind::GroupBox || c.def->kind == ControlKind::Label))
            brush = pageBrush_.get();
        if (brush != nullptr)
            ::SetWindowSubclass(c.hwnd, &erasingProc, 1, reinterpret_cast<DWORD_PTR>(brush));
    }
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

        for (const ControlDef& c : definition.controls) {
            if (!createControl(c)) {
                ::DestroyWindow(hwnd);
                return false;
            }
        }
        // The tab control and the group box lie beneath the controls placed on them.
        for (ControlKind kind : {ControlKind::GroupBox, ControlKind::Tab})
            for (const ControlDef& c : definition.controls)
                if (c.kind == kind)
                    ::SetWindowPos(hwndOf(c.id), HWND_BOTTOM, 0, 0, 0, 0,
                                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

        for (const ControlDef& c : definition.controls)
            if (c.kind == ControlKind::Tab) samplePageBackground(hwndOf(c.id));
        showPage(0);
        ::ShowWindow(hwnd, SW_SHOWNORMAL);
        ::UpdateWindow(hwnd);
        for (const ControlDef& c : definition.controls)
            if (c.kind == ControlKind::Timer && c.timerIntervalMs > 0)
                ::SetTimer(hwnd, c.id, static_cast<UINT>(c.timerIntervalMs), nullptr);

        deliver(definition.window.id, Event::Created);
        return true;
    } catch (...) {
        return false;
    }
}

void UiHost::deliver(ControlId control, Event event) {
    if (sink_ == nullptr || closing_.load()) return;
    sink_->deliver(control, event);
}

void UiHost::messageLoop() {
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) dispatch(msg);
}

void UiHost::processPendingEvents() {
    if (::GetCurrentThreadId() != uiThread_) return;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The window was closed inside the routine that pumps: the outer loop must still see the quit.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        dispatch(msg);
    }
}

void UiHost::dispatch(MSG& msg) {
    // The keyboard works the controls as in a dialog: Tab moves between them, Space presses a button.
    HWND main = main_.load();
    if (main != nullptr && ::IsDialogMessageW(main, &msg)) return;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
}

void UiHost::registerRelease(std::function<void()> release) {
    release_ = std::move(release);
}

void UiHost::endProcess(int exitCode) {
    if (!ended_.exchange(true)) {
        closing_ = true;
        // A worker normally stops within moments (blocking calls are interrupted by the stop). One that is
        // still stuck after the grace period must not keep the program alive; the release is then skipped,
        // because the worker may still read the state it would free, and the process end frees everything.
        bool workersEnded = threads_.stopAndJoin(kWorkerGraceMs);
        std::function<void()> release = std::move(release_);
        try {
            if (release && workersEnded) release();
            if (beforeExit_) beforeExit_(workersEnded);
        } catch (...) {
            // The process ends regardless.
        }
    }
    ::ExitProcess(static_cast<UINT>(exitCode));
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
        // Nothing unwinds out of a window procedure: the message is simply handled no further.
        return 0;
    }
}

LRESULT UiHost::handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kRunOnUiMessage:
            (*reinterpret_cast<const std::function<void()>*>(lParam))();
            return 1;
        case WM_COMMAND:
            if (lParam != 0) onCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            return 0;
        case WM_NOTIFY:
            if (lParam != 0) onNotify(*reinterpret_cast<const NMHDR*>(lParam));
            return 0;
        case WM_TIMER: {
            const Control* c = find(static_cast<ControlId>(wParam));
            if (c != nullptr && c->def->kind == ControlKind::Timer) deliver(c->def->id, Event::Tick);
            return 0;
        }
        case WM_CTLCOLORSTATIC: {
            auto it = byHwnd_.find(reinterpret_cast<HWND>(lParam));
            const Control* c = it == byHwnd_.end() ? nullptr : find(it->second);
            if (c == nullptr) break;
            HDC dc = reinterpret_cast<HDC>(wParam);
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
            closing_ = true;
            ::DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            closing_ = true;
            for (const auto& [id, c] : controls_)
                if (c.def->kind == ControlKind::Timer) ::KillTimer(hwnd, id);
            // From here on control calls find nothing and do nothing.
            main_ = nullptr;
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
    if (c->def->kind == ControlKind::Button && code == BN_CLICKED) {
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

bool UiHost::runOnUi(const std::function<void()>& job) {
    if (uiThread_ == 0 || ::GetCurrentThreadId() == uiThread_) {
        job();
        return true;
    }
    HWND w = main_.load();
    if (w == nullptr) return false;
    // Sent, not posted: the caller waits for the result. SendMessage fails at once if the window is gone.
    return ::SendMessageW(w, kRunOnUiMessage, 0, reinterpret_cast<LPARAM>(&job)) != 0;
}

}  // namespace xl::win32
