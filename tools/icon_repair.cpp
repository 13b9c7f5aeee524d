#include "tools/icon_repair.h"

namespace xl {

void onRepairIconsClick(Registry&, System&, Dialogs&) {}

}  // namespace xl
