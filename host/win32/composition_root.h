// The Windows host's composition root: every service object, made and wired together in one place, and the
// Host that routines are handed. Nothing here does a service's work.
#pragma once

#include "app/host.h"
#include "host/win32/automation.h"
#include "host/win32/database.h"
#include "host/win32/files.h"
#include "host/win32/internet.h"
#include "host/win32/processes.h"
#include "host/win32/profiles.h"
#include "host/win32/registry.h"
#include "host/win32/service_manager.h"
#include "host/win32/stop_signal.h"
#include "host/win32/system.h"
#include "host/win32/threads.h"
#include "host/win32/ui_host.h"
#include "host/win32/wmi.h"

namespace xl::win32 {

class CompositionRoot {
  public:
    CompositionRoot();
    CompositionRoot(const CompositionRoot&) = delete;
    CompositionRoot& operator=(const CompositionRoot&) = delete;

    Host& host() { return host_; }
    UiHost& ui() { return ui_; }

  private:
    StopSignal stop_;
    Win32Threads threads_{stop_};
    UiHost ui_{threads_};
    Win32Files files_{threads_};
    Win32Database database_{files_};
    Win32Registry registry_;
    Win32Processes processes_{stop_};
    Win32System system_;
    Win32Automation automation_;
    Win32Wmi wmi_{threads_, ui_};
    Win32Internet internet_{stop_};
    Win32ServiceManager serviceManager_;
    Win32Profiles profiles_;
    Host host_;
};

}  // namespace xl::win32
