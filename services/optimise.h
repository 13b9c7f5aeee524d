// The one-click service optimisation on page 1.
#pragma once

#include "app/host.h"
#include "app/program_state.h"

namespace xl {

void onOptimiseButtonClick(Controls& controls, Window& window, Processes& processes, System& system,
                           Dialogs& dialogs, ProgramState& state);

}  // namespace xl
