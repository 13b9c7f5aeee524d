#include "patches/scan.h"

namespace xl {

void onScanButtonClick(Host&, ProgramState&) {}

}  // namespace xl
