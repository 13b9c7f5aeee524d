#include "sysinfo/info_page.h"

namespace xl {

// The tree is filled with the hardware categories once the information page is built.
void onMainWindowCreated(Controls&, Window&, Wmi&, ProgramState&) {}

}  // namespace xl
