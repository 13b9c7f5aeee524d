// The memory benchmark's comparators, inside Wine. Each reports its own private bytes (PrivateUsage of
// PROCESS_MEMORY_COUNTERS_EX, what Windows counts as a process's private bytes) into <out file> as one line,
// "private <bytes>": Wine answers that figure only to the process itself, and in PagefileUsage (which Windows
// fills with the same commit charge).
//
//   xl_memory_probe.exe window <out file>                the trivial window, titled "xl memory window": it
//                                                        reports once it has been idle for a second
//   xl_memory_probe.exe wmi-window <out file> <class>... first asks WMI for every instance of the classes,
//   one
//                                                        after another on a worker, then shows the same
//                                                        window: a window making the information page's
//                                                        queries and nothing else
//   xl_memory_probe.exe idle <out file>                  a trivial console program: reports and ends
//   xl_memory_probe.exe wmi <out file> <class>...        the queries without a window: reports and ends
#include <windows.h>

#include <psapi.h>
#include <wbemidl.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

const wchar_t* g_report = nullptr;

int report() {
    PROCESS_MEMORY_COUNTERS_EX c{};
    c.cb = sizeof c;
    if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&c),
                                   sizeof c))
        return 1;
    FILE* f = ::_wfopen(g_report, L"wb");
    if (f == nullptr) return 2;
    // Windows gives the same figure twice (the commit charge); Wine 8 fills only the older field.
    const SIZE_T privateBytes = c.PrivateUsage != 0 ? c.PrivateUsage : c.PagefileUsage;
    std::fprintf(f, "private %llu\n", static_cast<unsigned long long>(privateBytes));
    std::fclose(f);
    return 0;
}

void queryClassesHere(int count, wchar_t** classes) {
    ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IWbemLocator* locator = nullptr;
    IWbemServices* services = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                  reinterpret_cast<void**>(&locator))))
        return;
    BSTR space = ::SysAllocString(L"ROOT\\CIMV2");
    if (SUCCEEDED(locator->ConnectServer(space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services))) {
        for (int i = 0; i < count; ++i) {
            BSTR language = ::SysAllocString(L"WQL");
            BSTR query = ::SysAllocString((std::wstring(L"SELECT * FROM ") + classes[i]).c_str());
            IEnumWbemClassObject* found = nullptr;
            if (SUCCEEDED(services->ExecQuery(language, query, WBEM_FLAG_FORWARD_ONLY, nullptr, &found))) {
                IWbemClassObject* object = nullptr;
                ULONG got = 0;
                while (found->Next(WBEM_INFINITE, 1, &object, &got) == S_OK && got == 1) object->Release();
                found->Release();
            }
            ::SysFreeString(query);
            ::SysFreeString(language);
        }
        services->Release();
    }
    ::SysFreeString(space);
    locator->Release();
}

// On a thread of its own, as the program's queries run: the window's thread stays out of COM.
void queryClasses(int count, wchar_t** classes) {
    std::thread worker([&] { queryClassesHere(count, classes); });
    worker.join();
}

LRESULT CALLBACK windowProc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_TIMER) {
        ::KillTimer(w, 1);
        report();
        return 0;
    }
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(w, message, wp, lp);
}

int showWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"XlMemoryWindow";
    ::RegisterClassW(&wc);
    HWND w = ::CreateWindowExW(0, wc.lpszClassName, L"xl memory window", WS_OVERLAPPEDWINDOW, 50, 50, 758,
                               615, nullptr, nullptr, wc.hInstance, nullptr);
    ::ShowWindow(w, SW_SHOW);
    ::SetTimer(w, 1, 1000, nullptr);
    MSG m;
    while (::GetMessageW(&m, nullptr, 0, 0) > 0) ::DispatchMessageW(&m);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 2 ? argv[1] : L"";
    if (argc > 2) g_report = argv[2];
    if (mode == L"window") return showWindow();
    if (mode == L"wmi-window") {
        queryClasses(argc - 3, argv + 3);
        return showWindow();
    }
    if (mode == L"idle") return report();
    if (mode == L"wmi") {
        queryClasses(argc - 3, argv + 3);
        return report();
    }
    std::fputs("usage: xl_memory_probe.exe window|wmi-window|idle|wmi <out file> [<class>...]\n", stderr);
    return 2;
}
