#include "services/optimise.h"

namespace xl {

void onOptimiseButtonClick(Controls&, Window&, Processes&, System&, Dialogs&, ProgramState&) {}

}  // namespace xl
