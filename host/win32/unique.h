// One move-only owner for every kind of Windows handle the host holds. Each handle kind names its invalid
// value and how it is closed; the owner closes it exactly once.
#pragma once

#include <windows.h>

#include <oleauto.h>
#include <wininet.h>
#include <winreg.h>
#include <winsvc.h>

#include <string_view>
#include <utility>

namespace xl::win32 {

template <class Traits>
class Unique {
    typename Traits::Type h_ = Traits::invalid();

  public:
    Unique() = default;
    explicit Unique(typename Traits::Type h) noexcept : h_(h) {}
    Unique(Unique&& o) noexcept : h_(std::exchange(o.h_, Traits::invalid())) {}
    Unique& operator=(Unique&& o) noexcept {
        reset(std::exchange(o.h_, Traits::invalid()));
        return *this;
    }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    ~Unique() { reset(); }

    void reset(typename Traits::Type h = Traits::invalid()) noexcept {
        if (h_ != Traits::invalid()) Traits::close(h_);
        h_ = h;
    }
    typename Traits::Type release() noexcept { return std::exchange(h_, Traits::invalid()); }
    typename Traits::Type get() const noexcept { return h_; }
    explicit operator bool() const noexcept { return h_ != Traits::invalid(); }
};

// Kernel objects whose failure value is null: processes, threads, events.
struct HandleTraits {
    using Type = HANDLE;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::CloseHandle(h); }
};

// CreateFile's failure value is INVALID_HANDLE_VALUE, not null.
struct FileTraits {
    using Type = HANDLE;
    static Type invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(Type h) noexcept { ::CloseHandle(h); }
};

struct FindTraits {
    using Type = HANDLE;
    static Type invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(Type h) noexcept { ::FindClose(h); }
};

struct RegKeyTraits {
    using Type = HKEY;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::RegCloseKey(h); }
};

struct ModuleTraits {
    using Type = HMODULE;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::FreeLibrary(h); }
};

struct FontTraits {
    using Type = HFONT;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::DeleteObject(h); }
};

struct BrushTraits {
    using Type = HBRUSH;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::DeleteObject(h); }
};

struct ServiceHandleTraits {
    using Type = SC_HANDLE;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::CloseServiceHandle(h); }
};

struct BitmapTraits {
    using Type = HBITMAP;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::DeleteObject(h); }
};

// A memory device context (CreateCompatibleDC): deleted.
struct DcTraits {
    using Type = HDC;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::DeleteDC(h); }
};

// A window's device context (GetDC): released to the window it came from.
struct WindowDc {
    HWND window = nullptr;  // null: the screen
    HDC dc = nullptr;
    bool operator==(const WindowDc&) const = default;
};
struct WindowDcTraits {
    using Type = WindowDc;
    static Type invalid() noexcept { return {}; }
    static void close(Type h) noexcept { ::ReleaseDC(h.window, h.dc); }
};

// An object selected into a device context: the object it replaced is selected again, so the context never
// ends up holding an object that is about to be deleted.
struct Selection {
    HDC dc = nullptr;
    HGDIOBJ previous = nullptr;
    bool operator==(const Selection&) const = default;
};
struct SelectionTraits {
    using Type = Selection;
    static Type invalid() noexcept { return {}; }
    static void close(Type h) noexcept { ::SelectObject(h.dc, h.previous); }
};

// WinINet's session, connection and request handles.
struct InternetTraits {
    using Type = HINTERNET;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::InternetCloseHandle(h); }
};

// An automation string (BSTR) that this side owns: one it made to pass in, or one a call handed over.
struct BstrTraits {
    using Type = BSTR;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type b) noexcept { ::SysFreeString(b); }
};

using UniqueHandle = Unique<HandleTraits>;
using UniqueFile = Unique<FileTraits>;
using UniqueFind = Unique<FindTraits>;
using UniqueKey = Unique<RegKeyTraits>;
using UniqueModule = Unique<ModuleTraits>;
using UniqueFont = Unique<FontTraits>;
using UniqueBrush = Unique<BrushTraits>;
using UniqueService = Unique<ServiceHandleTraits>;

using UniqueBitmap = Unique<BitmapTraits>;
using UniqueDc = Unique<DcTraits>;
using UniqueWindowDc = Unique<WindowDcTraits>;
using UniqueSelection = Unique<SelectionTraits>;

// The device context of `window` (the screen's for null); an empty owner when there is none.
inline UniqueWindowDc windowDc(HWND window) noexcept {
    HDC dc = ::GetDC(window);
    return dc == nullptr ? UniqueWindowDc() : UniqueWindowDc(WindowDc{window, dc});
}

// Selects `object` into `dc` until the owner goes; an empty owner when either is missing or the selection
// fails.
inline UniqueSelection select(HDC dc, HGDIOBJ object) noexcept {
    if (dc == nullptr || object == nullptr) return {};
    HGDIOBJ previous = ::SelectObject(dc, object);
    if (previous == nullptr || previous == HGDI_ERROR) return {};
    return UniqueSelection(Selection{dc, previous});
}

// A window this code made for its own use (never one the system or the window definition owns).
struct WindowTraits {
    using Type = HWND;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::DestroyWindow(h); }
};

// A menu not attached to a window.
struct MenuTraits {
    using Type = HMENU;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::DestroyMenu(h); }
};

// Global memory still ours: once handed to the clipboard it is released, not freed.
struct GlobalMemoryTraits {
    using Type = HGLOBAL;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::GlobalFree(h); }
};

using UniqueWindow = Unique<WindowTraits>;
using UniqueMenu = Unique<MenuTraits>;
using UniqueGlobalMemory = Unique<GlobalMemoryTraits>;

using UniqueInternet = Unique<InternetTraits>;
using UniqueBstr = Unique<BstrTraits>;

// A new automation string holding `text`; empty (null) when it cannot be made.
inline UniqueBstr makeBstr(std::wstring_view text) {
    return UniqueBstr(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

}  // namespace xl::win32
