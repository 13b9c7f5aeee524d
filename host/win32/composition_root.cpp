#include "host/win32/composition_root.h"

#include "host/win32/trace.h"

namespace xl::win32 {

CompositionRoot::CompositionRoot()
    : host_{ui_,     ui_,         ui_,  files_,    database_, registry_,       processes_,
            system_, automation_, wmi_, internet_, threads_,  serviceManager_, profiles_} {
    // Faults met where no routine can hear of them go to the window's report (the log and the box).
    stop_.reportFaultsTo(ui_);
    threads_.reportFaultsTo(ui_);
    trace("host: services made");
    ui_.setBeforeExit([this](bool workersEnded) {
        if (workersEnded) {
            // Released while COM is still up, after the program's own release.
            automation_.releaseAll();
        } else {
            // A worker stuck mid-download leaves a half-written file: it goes, as its own clean-up would do.
            files_.abandonOpenFiles();
        }
    });
}

}  // namespace xl::win32
