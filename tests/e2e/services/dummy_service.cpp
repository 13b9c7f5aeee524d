// xldummysvc: a tiny real service for the end-to-end test prefix, and the tool that sets such services up.
//
//   xldummysvc.exe [--refuse-stop]      run by the service manager: reports RUNNING and waits for a stop;
//                                       with --refuse-stop it does not accept one (ControlService gives 1052)
//   xldummysvc.exe install TYPE NAME... creates each missing NAME as a service running this file, with the
//                                       start type TYPE (auto, demand or disabled)
//   xldummysvc.exe install-refusing TYPE NAME...   the same, with --refuse-stop
//   xldummysvc.exe set TYPE NAME...     gives each NAME the start type TYPE
//   xldummysvc.exe start NAME...        starts each NAME and waits until it runs
//   xldummysvc.exe stop NAME...         stops each running NAME and waits until it has stopped
//   xldummysvc.exe status NAME...       prints "NAME STATE" per line (STATE as the service manager numbers
//   it,
//                                       0 when there is no such service)
//
// A dummy that is a real service keeps Wine's start-up quick even when a test sets it to automatic start.
// Doing the set-up in one process spares a Wine start per service.
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

HANDLE g_stop = nullptr;
SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
bool g_refuseStop = false;

void report(DWORD state) {
    SERVICE_STATUS s{};
    s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    s.dwCurrentState = state;
    s.dwControlsAccepted = (state == SERVICE_RUNNING && !g_refuseStop) ? SERVICE_ACCEPT_STOP : 0;
    SetServiceStatus(g_statusHandle, &s);
}

DWORD WINAPI onControl(DWORD control, DWORD, void*, void*) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            if (g_refuseStop && control == SERVICE_CONTROL_STOP) return ERROR_INVALID_SERVICE_CONTROL;
            report(SERVICE_STOP_PENDING);
            SetEvent(g_stop);
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE:
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI serviceMain(DWORD, wchar_t** argv) {
    g_statusHandle = RegisterServiceCtrlHandlerExW(argv[0], onControl, nullptr);
    if (g_statusHandle == nullptr) return;
    report(SERVICE_RUNNING);
    WaitForSingleObject(g_stop, INFINITE);
    report(SERVICE_STOPPED);
}

struct ScHandle {
    SC_HANDLE h = nullptr;
    ~ScHandle() {
        if (h != nullptr) CloseServiceHandle(h);
    }
};

std::string narrow(std::wstring_view text) {
    std::string out;
    for (wchar_t c : text) out += static_cast<char>(c < 128 ? c : '?');
    return out;
}

// The start type named by argv[2]: auto, demand or disabled; false for any other word.
bool startType(int argc, wchar_t** argv, DWORD& start) {
    if (argc < 3) return false;
    const std::wstring_view type = argv[2];
    if (type == L"auto")
        start = SERVICE_AUTO_START;
    else if (type == L"demand")
        start = SERVICE_DEMAND_START;
    else if (type == L"disabled")
        start = SERVICE_DISABLED;
    else
        return false;
    return true;
}

int install(SC_HANDLE manager, int argc, wchar_t** argv, bool refusing) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring binPath = L"\"" + std::wstring(self) + L"\"";
    if (refusing) binPath += L" --refuse-stop";
    DWORD start = 0;
    if (!startType(argc, argv, start)) return 1;
    int failures = 0;
    for (int i = 3; i < argc; ++i) {
        ScHandle service{CreateServiceW(manager, argv[i], argv[i], SERVICE_ALL_ACCESS,
                                        SERVICE_WIN32_OWN_PROCESS, start, SERVICE_ERROR_IGNORE,
                                        binPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr)};
        if (service.h == nullptr && GetLastError() != ERROR_SERVICE_EXISTS) {
            std::printf("cannot create %s: %lu\n", narrow(argv[i]).c_str(), GetLastError());
            ++failures;
        }
    }
    return failures;
}

int set(SC_HANDLE manager, int argc, wchar_t** argv) {
    DWORD start = 0;
    if (!startType(argc, argv, start)) return 1;
    int failures = 0;
    for (int i = 3; i < argc; ++i) {
        ScHandle service{OpenServiceW(manager, argv[i], SERVICE_CHANGE_CONFIG)};
        if (service.h == nullptr ||
            !ChangeServiceConfigW(service.h, SERVICE_NO_CHANGE, start, SERVICE_NO_CHANGE, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr)) {
            std::printf("cannot set %s: %lu\n", narrow(argv[i]).c_str(), GetLastError());
            ++failures;
        }
    }
    return failures;
}

DWORD stateOf(SC_HANDLE manager, const wchar_t* name) {
    ScHandle service{OpenServiceW(manager, name, SERVICE_QUERY_STATUS)};
    SERVICE_STATUS s{};
    if (service.h == nullptr || !QueryServiceStatus(service.h, &s)) return 0;
    return s.dwCurrentState;
}

int start(SC_HANDLE manager, int argc, wchar_t** argv) {
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        ScHandle service{OpenServiceW(manager, argv[i], SERVICE_START)};
        if (service.h == nullptr ||
            (!StartServiceW(service.h, 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)) {
            std::printf("cannot start %s: %lu\n", narrow(argv[i]).c_str(), GetLastError());
            ++failures;
        }
    }
    // Started services report RUNNING from their own process, a moment later.
    const DWORD deadline = GetTickCount() + 20000;
    for (int i = 2; i < argc; ++i)
        while (stateOf(manager, argv[i]) != SERVICE_RUNNING) {
            if (GetTickCount() > deadline) {
                std::printf("%s does not run\n", narrow(argv[i]).c_str());
                return failures + 1;
            }
            Sleep(20);
        }
    return failures;
}

int stop(SC_HANDLE manager, int argc, wchar_t** argv) {
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        ScHandle service{OpenServiceW(manager, argv[i], SERVICE_STOP)};
        SERVICE_STATUS s{};
        if (service.h == nullptr || (!ControlService(service.h, SERVICE_CONTROL_STOP, &s) &&
                                     GetLastError() != ERROR_SERVICE_NOT_ACTIVE)) {
            std::printf("cannot stop %s: %lu\n", narrow(argv[i]).c_str(), GetLastError());
            ++failures;
        }
    }
    const DWORD deadline = GetTickCount() + 20000;
    for (int i = 2; i < argc; ++i)
        while (stateOf(manager, argv[i]) != SERVICE_STOPPED) {
            if (GetTickCount() > deadline) {
                std::printf("%s does not stop\n", narrow(argv[i]).c_str());
                return failures + 1;
            }
            Sleep(20);
        }
    return failures;
}

int status(SC_HANDLE manager, int argc, wchar_t** argv) {
    for (int i = 2; i < argc; ++i)
        std::printf("%s %lu\n", narrow(argv[i]).c_str(),
                    static_cast<unsigned long>(stateOf(manager, argv[i])));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring_view mode = argc > 1 ? argv[1] : L"";
    if (mode.empty() || mode == L"--refuse-stop") {
        g_refuseStop = !mode.empty();
        g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // An own-process service: the dispatcher runs the one entry whatever name it was started under.
        wchar_t name[] = L"xldummysvc";
        SERVICE_TABLE_ENTRYW table[] = {{name, serviceMain}, {nullptr, nullptr}};
        return StartServiceCtrlDispatcherW(table) ? 0 : 1;
    }
    ScHandle manager{OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)};
    if (manager.h == nullptr) {
        std::printf("cannot open the service manager: %lu\n", GetLastError());
        return 2;
    }
    int failures = 1;
    if (mode == L"install")
        failures = install(manager.h, argc, argv, false);
    else if (mode == L"install-refusing")
        failures = install(manager.h, argc, argv, true);
    else if (mode == L"set")
        failures = set(manager.h, argc, argv);
    else if (mode == L"start")
        failures = start(manager.h, argc, argv);
    else if (mode == L"stop")
        failures = stop(manager.h, argc, argv);
    else if (mode == L"status")
        failures = status(manager.h, argc, argv);
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}
