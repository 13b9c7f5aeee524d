// The one-click service optimisation on page 1.
#pragma once

#include "app/host.h"
#include "app/program_state.h"

namespace xl {

// Works through the three service tiers through one connection to the service manager: one progress row in
// 列表框1 before each action, then the message that asks for a restart (with the number of failed actions,
// if any). Before anything changes, every service that exists and is not yet in the service record is
// recorded there as it is; a record that cannot be read or written stops the run with a box before the first
// change. A click that arrives while a service run is in progress starts nothing.
void onOptimiseButtonClick(Controls& controls, Window& window, ServiceManager& manager, Files& files,
                           System& system, Dialogs& dialogs, ProgramState& state);

// The final message of a run in which `failures` actions did not reach their wanted state.
std::string optimiseDoneMessage(int failures);

}  // namespace xl
