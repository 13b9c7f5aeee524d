// The library's one export. GetNewSock(1000) hands the launcher the run function; run checks the program
// image and runs the program's entry routine on this thread, which becomes the user-interface thread.
#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <memory>

#include "app/image.h"
#include "host/win32/com.h"
#include "host/win32/services.h"

namespace {

// The same words the launcher uses when it cannot use the library: an image this library cannot run is, to
// the user, a library that does not fit the program.
void refuse() {
    ::MessageBoxW(nullptr, L"Not found the kernel library or the kernel library is invalid!", L"Error",
                  MB_OK | MB_ICONERROR);
}

int run(const xl::ProgramImage* image) noexcept {
    try {
        if (!xl::imageUnderstood(image)) {
            refuse();
            return -1;
        }
        xl::win32::ScopedCom com(COINIT_APARTMENTTHREADED);
        // Normally the entry routine ends the process itself; the services live until then.
        auto services = std::make_unique<xl::win32::HostServices>();
        image->entry(services->host());
        return 0;
    } catch (...) {
        return -1;
    }
}

}  // namespace

extern "C" __declspec(dllexport) std::uintptr_t GetNewSock(std::int32_t request) noexcept {
    if (static_cast<std::uint32_t>(request) != xl::kGetNewSockArgument) return 0;
    xl::RunProgramFn runFunction = &run;
    return reinterpret_cast<std::uintptr_t>(runFunction);
}
