#include "tools/cleanup.h"

namespace xl {

void onCleanButtonClick(Controls&, Files&, ListDatabase&, System&, Dialogs&, ProgramState&) {}

}  // namespace xl
