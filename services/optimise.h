// The one-click service optimisation on page 1.
#pragma once

#include "app/host.h"
#include "app/program_state.h"
#include "services/service_run.h"

namespace xl {

// Works through the three service tiers through one connection to the service manager: one progress row in
// 列表框1 before each step, then the message that asks for a restart (with the number of failed steps, if
// any). Every service's state is read first: a step whose state is already there (the start type already the
// target, a stop on a stopped service, a start on a running one, a service that is not there) is shown and
// counts as done without asking the service manager. Before anything changes, every service that exists and
// is not yet in the service record is recorded there as it is; a record that cannot be read, written or
// trusted stops the run with a box before the first change, as does another optimisation or restore running
// on the machine. A click that arrives while a service run is in progress starts nothing. Closing the window
// stops the run after the service at hand.
ServiceRunResult onOptimiseButtonClick(Controls& controls, Window& window, ServiceManager& manager,
                                       Files& files, System& system, Dialogs& dialogs, ProgramState& state);

// The final message of a run in which `failures` actions did not reach their wanted state.
std::string optimiseDoneMessage(int failures);

}  // namespace xl
