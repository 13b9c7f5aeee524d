// The patch page's scan button: scans for missing updates, or starts the installation worker.
#pragma once

#include "app/host.h"
#include "app/program_state.h"

namespace xl {

void onScanButtonClick(Host& host, ProgramState& state);

}  // namespace xl
