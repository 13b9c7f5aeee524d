// The information page: fills 树型框1 with the computer name, the operating system and the hardware.
#pragma once

#include "app/host.h"
#include "app/program_state.h"

namespace xl {

// Tells the WMI service the page's fourteen queries, in the page's order, so that it can start them early:
// the entry routine does so before the window is built, the page again (a repeat changes nothing) before it
// asks.
void announceInformationQueries(Wmi& wmi);

// Bound to the main window's creation event.
void onMainWindowCreated(Controls& controls, Window& window, Wmi& wmi, ProgramState& state);

}  // namespace xl
