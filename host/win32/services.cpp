#include "host/win32/services.h"

namespace xl::win32 {

HostServices::HostServices()
    : host_{ui_,        ui_,     ui_,         files_, database_, registry_,
            processes_, system_, automation_, wmi_,   internet_, threads_} {
    // Automation objects are released while COM is still up, after the program's own release.
    ui_.setBeforeExit([this] { automation_.releaseAll(); });
}

}  // namespace xl::win32
