// setting_listener.exe LOGFILE: a top-level window in a process of its own that logs every WM_SETTINGCHANGE
// it receives, with the "Shell Icon Size" value the registry holds at that moment, so a test sees what each
// broadcast announced. Lines (UTF-8): "ready" once the window exists, then "<wParam>\t<lParam>\t<value>"
// ("-" when the value is absent).
#include <windows.h>

#include <string>

#include "host/win32/text.h"

namespace {

std::wstring g_log;

void append(const std::string& line) {
    HANDLE file = CreateFileW(g_log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string bytes = line + "\n";
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::string iconSize() {
    wchar_t data[256] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\desktop\\WindowMetrics", L"Shell Icon Size",
                     RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return "-";
    return xl::win32::narrow(data);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTINGCHANGE) {
        append(std::to_string(static_cast<unsigned long long>(wParam)) + "\t" +
               std::to_string(static_cast<long long>(lParam)) + "\t" + iconSize());
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    if (__argc < 2) return 2;
    g_log = __wargv[1];
    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"XlSettingListener";
    if (!RegisterClassW(&wc)) return 1;
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"setting listener", WS_OVERLAPPEDWINDOW, 600, 600, 200,
                                80, nullptr, nullptr, instance, nullptr);
    if (!hwnd) return 1;
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    append("ready");
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
