#pragma once

#include "app/host.h"

namespace xl {

// The entry routine: prepares the state, shows the main window, runs the message loop and ends with exit code
// 0.
void runProgram(Host& host) noexcept;

}  // namespace xl
