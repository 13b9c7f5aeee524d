// The one-click service optimisation on page 1.
#pragma once

#include "app/host.h"
#include "app/program_state.h"

namespace xl {

// Works through the three service tiers: one progress row in 列表框1 before each sc command, every command
// run hidden and waited for, then the message that asks for a restart (with the number of failed commands, if
// any). A click that arrives while a run is in progress starts nothing.
void onOptimiseButtonClick(Controls& controls, Window& window, Processes& processes, System& system,
                           Dialogs& dialogs, ProgramState& state);

// The final message of a run in which `failures` commands did not reach their wanted state.
std::string optimiseDoneMessage(int failures);

}  // namespace xl
