// The file clean-up on page 2, driven by "filelist.edb" beside the program.
#pragma once

#include "app/host.h"
#include "app/program_state.h"

namespace xl {

void onCleanButtonClick(Controls& controls, Files& files, ListDatabase& database, System& system,
                        Dialogs& dialogs, ProgramState& state);

}  // namespace xl
