#include "host/win32/processes.h"

#include <windows.h>

#include "host/win32/text.h"
#include "host/win32/unique.h"

namespace xl::win32 {

RunResult Win32Processes::run(const RunRequest& request) {
    RunResult result;
    std::wstring application = widen(request.application);
    std::wstring commandLine = widen(request.commandLine);  // CreateProcessW may write into it
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    DWORD flags = CREATE_UNICODE_ENVIRONMENT;
    if (request.hidden) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        // No console either: a console tool such as sc would otherwise get one of its own (and under Wine
        // a hidden console costs more than twice the start-up time).
        flags |= DETACHED_PROCESS;
    }
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(application.empty() ? nullptr : application.c_str(),
                          commandLine.empty() ? nullptr : commandLine.data(), nullptr, nullptr, FALSE, flags,
                          nullptr, nullptr, &startup, &info)) {
        result.error = ::GetLastError();
        return result;
    }
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    result.started = true;
    if (!request.wait) return result;

    for (;;) {
        DWORD r = ::WaitForSingleObject(process.get(), 100);
        if (r == WAIT_OBJECT_0) break;
        if (r != WAIT_TIMEOUT || stop_.requested()) {
            result.exitCode = STILL_ACTIVE;
            return result;
        }
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    result.exitCode = code;
    return result;
}

}  // namespace xl::win32
