#include "app/entry.h"

#include <cfenv>

#include "app/program_state.h"
#include "window/bindings.h"
#include "window/definition.h"

namespace xl {

void runProgram(Host& host) noexcept {
    // Round to nearest, every floating-point exception masked.
    std::fesetenv(FE_DFL_ENV);

    ProgramState state;
    host.window.registerRelease([&state] { state.release(); });

    BoundEvents events{host, state};
    if (host.window.showStartWindow(kWindowDefinition, events)) host.window.messageLoop();
    // The host stops any worker and runs the release before the process ends; `state` outlives both.
    host.window.endProcess(0);
}

}  // namespace xl
