// The information page: fills 树型框1 with the computer name, the operating system and the hardware.
#pragma once

#include "app/host.h"
#include "app/program_state.h"

namespace xl {

// Bound to the main window's creation event, which the host delivers once the window has been painted: the
// page starts its fourteen queries then, all at once (they no longer compete with the first paint), and adds
// their answers in order.
void onMainWindowCreated(Controls& controls, Window& window, Wmi& wmi, ProgramState& state);

}  // namespace xl
