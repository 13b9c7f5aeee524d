// The information page: fills 树型框1 with the computer name, the operating system and the hardware.
#pragma once

#include "app/host.h"
#include "app/program_state.h"

namespace xl {

// Bound to the main window's creation event.
void onMainWindowCreated(Controls& controls, Window& window, Wmi& wmi, ProgramState& state);

}  // namespace xl
