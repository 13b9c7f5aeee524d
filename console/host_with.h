// A verb's own host: the session's services with one or two of them taken by the verb's own stand-ins.
#pragma once

#include "app/host.h"

namespace xl::console {

inline Host hostWith(const Host& h, ListDatabase& database, Processes& processes) {
    return Host{h.window, h.controls,   h.dialogs, h.files,    database,  h.registry,       processes,
                h.system, h.automation, h.wmi,     h.internet, h.threads, h.serviceManager, h.profiles};
}

}  // namespace xl::console
