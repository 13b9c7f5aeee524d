#include "patches/selection.h"

namespace xl {

void onTabChanged(Controls&, ProgramState&) {}
void onSelectAllClick(Controls&) {}
void onSelectNoneClick(Controls&) {}
void onInvertSelectionClick(Controls&) {}
void onPatchTimer(Controls&) {}

}  // namespace xl
