// The window definition is laid out in pixels at 96 DPI. The manifest declares the program DPI-aware, so
// Windows does not stretch its picture: on a screen of another DPI the host itself scales every rectangle and
// every font by DPI/96, and the window keeps its proportions with sharp text. Moved to a monitor of another
// DPI (WM_DPICHANGED), it is laid out again at that DPI.
#pragma once

#include <windows.h>

#include "host/win32/unique.h"

namespace xl::win32 {

inline constexpr int kLayoutDpi = 96;

// The DPI a window is drawn at: GetDpiForWindow where the system has it (Windows 10 1607 and later, looked up
// at run time so the program still starts on Windows 7), otherwise the screen's (LOGPIXELSY). A null window
// gives the screen's.
inline int dpiOf(HWND window) noexcept {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (window != nullptr && getDpiForWindow != nullptr) {
        UINT dpi = getDpiForWindow(window);
        if (dpi > 0) return static_cast<int>(dpi);
    }
    UniqueWindowDc screen = windowDc(nullptr);
    int dpi = screen ? ::GetDeviceCaps(screen.get().dc, LOGPIXELSY) : 0;
    return dpi > 0 ? dpi : kLayoutDpi;
}

// The outer rectangle of a window with this style around the client area `client`, with the frame of the
// given DPI (AdjustWindowRectExForDpi, Windows 10 1607 and later; before that the frame of the screen's DPI).
inline RECT outerAround(RECT client, DWORD style, DWORD exStyle, int dpi) noexcept {
    using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = reinterpret_cast<AdjustForDpiFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (adjustForDpi == nullptr || !adjustForDpi(&client, style, FALSE, exStyle, static_cast<UINT>(dpi)))
        ::AdjustWindowRectEx(&client, style, FALSE, exStyle);
    return client;
}

// Layout pixels (96 DPI) to device pixels at one DPI.
class DpiScale {
  public:
    constexpr DpiScale() = default;
    explicit constexpr DpiScale(int dpi) : dpi_(dpi > 0 ? dpi : kLayoutDpi) {}

    constexpr int dpi() const { return dpi_; }

    // Rounds to the nearest pixel; the sign is kept (a font's negative character height stays negative).
    int operator()(int layoutPixels) const { return ::MulDiv(layoutPixels, dpi_, kLayoutDpi); }

    // A rectangle given by position and size: its edges are scaled, not its size, so controls that touch at
    // 96 DPI still touch.
    RECT rect(int left, int top, int width, int height) const {
        const DpiScale& s = *this;
        return RECT{s(left), s(top), s(left + width), s(top + height)};
    }

    RECT rect(const RECT& layout) const {
        return rect(layout.left, layout.top, layout.right - layout.left, layout.bottom - layout.top);
    }

  private:
    int dpi_ = kLayoutDpi;
};

}  // namespace xl::win32
