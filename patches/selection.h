// The patch list's columns, the three selection buttons and the timer that keeps the scan button's caption in
// step with the check boxes.
#pragma once

#include "app/host.h"
#include "app/program_state.h"

namespace xl {

void onTabChanged(Controls& controls, ProgramState& state);
void onSelectAllClick(Controls& controls);
void onSelectNoneClick(Controls& controls);
void onInvertSelectionClick(Controls& controls);
void onPatchTimer(Controls& controls);

}  // namespace xl
