#include "patches/install_worker.h"

namespace xl {

// The entry point only, for now: it holds the patch controls for the length of a run, so the page behaves as
// it will once the rows are downloaded and installed here. The walk over the checked rows comes with the
// download.
void installCheckedPatches(Host& host, ProgramState&) {
    for (ControlId c : kPatchControls) host.controls.setDisabled(c, true);
    for (ControlId c : kPatchControls) host.controls.setDisabled(c, false);
}

}  // namespace xl
