// Icon display repair: bumps the shell's icon size and back, broadcasting the change each time.
#pragma once

#include "app/host.h"

namespace xl {

void onRepairIconsClick(Registry& registry, System& system, Dialogs& dialogs);

}  // namespace xl
