#include "app/entry.h"

#include <cfenv>

#include "app/program_state.h"
#include "sysinfo/info_page.h"
#include "window/bindings.h"
#include "window/definition.h"

namespace xl {

void runProgram(Host& host) noexcept {
    // Round to nearest, every floating-point exception masked.
    std::fesetenv(FE_DFL_ENV);

    ProgramState state;
    host.window.registerRelease([&state] { state.release(); });

    BoundEvents events{host, state};
    // The information page's WMI queries are the slow part of the start: they may begin while the window is
    // being built.
    announceInformationQueries(host.wmi);
    if (host.window.showStartWindow(kWindowDefinition, events)) host.window.messageLoop();
    // The host stops any worker and runs the release before the process ends; `state` outlives both.
    host.window.endProcess(0);
}

}  // namespace xl
