// The library's one export. GetNewSock(1000) hands the launcher the run function; run checks the program
// image and runs the program's entry routine on this thread, which becomes the user-interface thread.
#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <memory>

#include "app/fault.h"
#include "app/image.h"
#include "host/win32/com.h"
#include "host/win32/composition_root.h"
#include "host/win32/fault_log.h"
#include "host/win32/trace.h"

namespace {

// The same words the launcher uses when it cannot use the library: an image this library cannot run is, to
// the user, a library that does not fit the program.
void refuse() {
    ::MessageBoxW(nullptr, L"Not found the kernel library or the kernel library is invalid!", L"Error",
                  MB_OK | MB_ICONERROR);
}

int run(const xl::ProgramImage* image) noexcept {
    xl::win32::trace("host: run");
    if (!xl::imageUnderstood(image)) {
        refuse();
        return -1;
    }
    std::unique_ptr<xl::win32::CompositionRoot> services;
    try {
        xl::win32::ScopedCom com(COINIT_APARTMENTTHREADED);
        // Normally the entry routine ends the process itself; the services live until then.
        services = std::make_unique<xl::win32::CompositionRoot>();
        image->entry(services->host());
        return 0;
    } catch (...) {
        // Nothing unwinds into the launcher. The entry routine cannot go on, so the program ends with -1:
        // after the report, the same end as a closed window (workers stopped, the release run). Without the
        // services there is only the log.
        if (services == nullptr) {
            xl::win32::appendToFaultLog("program start", xl::currentExceptionText());
            return -1;
        }
        services->ui().reportFault("program entry", xl::currentExceptionText());
        services->ui().endProcess(-1);
        return -1;  // not reached: the process has ended
    }
}

}  // namespace

extern "C" __declspec(dllexport) std::uintptr_t GetNewSock(std::int32_t request) noexcept {
    if (static_cast<std::uint32_t>(request) != xl::kGetNewSockArgument) return 0;
    xl::RunProgramFn runFunction = &run;
    return reinterpret_cast<std::uintptr_t>(runFunction);
}
