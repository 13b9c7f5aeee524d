#include "host/win32/services.h"

namespace xl::win32 {

HostServices::HostServices()
    : host_{ui_,     ui_,         ui_,  files_,    database_, registry_,      processes_,
            system_, automation_, wmi_, internet_, threads_,  serviceManager_} {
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
