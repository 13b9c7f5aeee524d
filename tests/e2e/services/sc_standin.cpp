// sc.exe for the end-to-end test prefix. Wine's own sc cannot change a start type, so the tests install this
// one in the prefix's system folder. It talks to the service manager with the calls the real tool uses and
// ends with the same exit codes (the Windows error code: 1060 no such service, 1062 not started, 1056 already
// running, 1052 a control the service does not accept), so the program sees what it would see on Windows.
// Every command line it gets is appended to xl-sc.log beside it, with its exit code and the moments it
// started and ended (the performance counter in microseconds, the same clock for every process),
// tab-separated.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/win32/text.h"

namespace {

using xl::win32::narrow;

std::int64_t microseconds() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<std::int64_t>(static_cast<double>(now.QuadPart) * 1e6 /
                                     static_cast<double>(frequency.QuadPart));
}

// A file in this tool's folder, so a copy of the tool placed anywhere else shows whether it ever ran.
std::wstring besideSelf(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    std::wstring path(self, n);
    path.resize(path.find_last_of(L'\\') + 1);
    return path + name;
}

void logCommand(DWORD exitCode, std::int64_t started) {
    std::wstring path = besideSelf(L"xl-sc.log");
    if (path.empty()) return;
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string line = narrow(GetCommandLineW()) + "\t" + std::to_string(exitCode) + "\t" +
                       std::to_string(started) + "\t" + std::to_string(microseconds()) + "\n";
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

struct ScHandle {
    SC_HANDLE h = nullptr;
    ~ScHandle() {
        if (h != nullptr) CloseServiceHandle(h);
    }
};

DWORD failed(const char* call) {
    DWORD error = GetLastError();
    std::printf("[SC] %s FAILED %lu:\n\n", call, static_cast<unsigned long>(error));
    return error;
}

bool startTypeOf(std::wstring_view value, DWORD& type) {
    if (value == L"boot")
        type = SERVICE_BOOT_START;
    else if (value == L"system")
        type = SERVICE_SYSTEM_START;
    else if (value == L"auto")
        type = SERVICE_AUTO_START;
    else if (value == L"demand")
        type = SERVICE_DEMAND_START;
    else if (value == L"disabled")
        type = SERVICE_DISABLED;
    else
        return false;
    return true;
}

const char* stateName(DWORD state) {
    switch (state) {
        case SERVICE_STOPPED:
            return "STOPPED";
        case SERVICE_START_PENDING:
            return "START_PENDING";
        case SERVICE_STOP_PENDING:
            return "STOP_PENDING";
        case SERVICE_RUNNING:
            return "RUNNING";
        case SERVICE_CONTINUE_PENDING:
            return "CONTINUE_PENDING";
        case SERVICE_PAUSE_PENDING:
            return "PAUSE_PENDING";
        case SERVICE_PAUSED:
            return "PAUSED";
        default:
            return "UNKNOWN";
    }
}

void printStatus(const wchar_t* name, const SERVICE_STATUS& s) {
    std::printf("\nSERVICE_NAME: %s\n        STATE              : %lu  %s\n", narrow(name).c_str(),
                static_cast<unsigned long>(s.dwCurrentState), stateName(s.dwCurrentState));
}

// "name= value" pairs after the service name, as sc takes them: the option word ends in '=' and its value is
// the next argument.
const wchar_t* option(int argc, wchar_t** argv, std::wstring_view name) {
    for (int i = 3; i + 1 < argc; ++i)
        if (_wcsicmp(argv[i], std::wstring(name).c_str()) == 0) return argv[i + 1];
    return nullptr;
}

DWORD run(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::printf("usage: sc config|start|stop|query NAME [option= value]...\n");
        return ERROR_INVALID_PARAMETER;
    }
    const std::wstring_view verb = argv[1];
    const wchar_t* name = argv[2];

    ScHandle manager{OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)};
    if (manager.h == nullptr) return failed("OpenSCManager");

    ScHandle service{OpenServiceW(manager.h, name, SERVICE_ALL_ACCESS)};
    if (service.h == nullptr) return failed("OpenService");

    SERVICE_STATUS status{};
    if (verb == L"config") {
        const wchar_t* start = option(argc, argv, L"start=");
        DWORD type = 0;
        if (start == nullptr || !startTypeOf(start, type)) return ERROR_INVALID_PARAMETER;
        if (!ChangeServiceConfigW(service.h, SERVICE_NO_CHANGE, type, SERVICE_NO_CHANGE, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr))
            return failed("ChangeServiceConfig");
        std::printf("[SC] ChangeServiceConfig SUCCESS\n");
    } else if (verb == L"start") {
        if (!StartServiceW(service.h, 0, nullptr)) return failed("StartService");
        QueryServiceStatus(service.h, &status);
        printStatus(name, status);
    } else if (verb == L"stop") {
        if (!ControlService(service.h, SERVICE_CONTROL_STOP, &status)) return failed("ControlService");
        printStatus(name, status);
    } else if (verb == L"query") {
        if (!QueryServiceStatus(service.h, &status)) return failed("QueryServiceStatus");
        printStatus(name, status);
    } else {
        return ERROR_INVALID_PARAMETER;
    }
    return 0;
}

// The same line without the outcome, written as the tool starts (to xl-sc-begin.log beside it): a command
// that is here but not in xl-sc.log started and never finished.
void logBegin() {
    std::wstring path = besideSelf(L"xl-sc-begin.log");
    if (path.empty()) return;
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string line = narrow(GetCommandLineW()) + "\n";
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    logBegin();
    const std::int64_t started = microseconds();
    const DWORD code = run(argc, argv);
    std::fflush(stdout);
    logCommand(code, started);
    return static_cast<int>(code);
}
