/*
 * Thin wrappers over Windows calls, with text converted between UTF-8 and UTF-16 at the boundary;
 * a failed call shows up as an empty string, the unexpanded input or false.
 */
#include "host/win32/system.h"

#include <windows.h>

#include <cstdio>

#include "host/win32/text.h"

namespace xl::win32 {

// Wraps to zero after about 49.7 days, so intervals must be taken by unsigned subtraction.
std::uint32_t Win32System::tickCount() {
    return ::GetTickCount();
}

std::string Win32System::systemFolder() {
    UINT n = ::GetSystemDirectoryW(nullptr, 0);
    if (n == 0) return {};
    std::wstring buffer(n, L'\0');
    // The sizing call counts the NUL and this one does not: 20, then 19, for C:\Windows\system32.
    n = ::GetSystemDirectoryW(buffer.data(), n);
    buffer.resize(n);
    return narrow(buffer);
}

std::string Win32System::expandEnvironment(std::string_view text) {
    std::wstring source = widen(text);
    DWORD n = ::ExpandEnvironmentStringsW(source.c_str(), nullptr, 0);
    if (n == 0) return std::string(text);
    std::wstring buffer(n, L'\0');
    n = ::ExpandEnvironmentStringsW(source.c_str(), buffer.data(), n);
    // A variable that grew between the two calls no longer fits; the text then goes back
    // unexpanded.
    if (n == 0 || n > buffer.size()) return std::string(text);
    buffer.resize(n - 1);  // n counts the terminating NUL
    return narrow(buffer);
}

bool Win32System::broadcastMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam,
                                   std::intptr_t lParam, std::uint32_t timeoutMs) {
    // 0xFFFF is HWND_BROADCAST, as the routines pass it; other values are window handles.
    HWND target =
        window == 0xFFFF ? HWND_BROADCAST : reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
    DWORD_PTR answer = 0;
    // A broadcast applies the timeout to each window in turn, so it can last longer than
    // `timeoutMs`.
    return ::SendMessageTimeoutW(target, message, wParam, lParam, SMTO_ABORTIFHUNG, timeoutMs, &answer) != 0;
}

std::string Win32System::utcTimestamp() {
    SYSTEMTIME t{};
    ::GetSystemTime(&t);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return text;
}

}  // namespace xl::win32
