// xiuling-cli.exe: the five pages' jobs from a command line. The Windows services of the window program,
// composed with the console's model of the window in place of the window itself.
#include <windows.h>

#include <string>
#include <vector>

#include "app/fault.h"
#include "console/run.h"
#include "console/verbs.h"
#include "console/win32/output.h"
#include "host/win32/automation.h"
#include "host/win32/com.h"
#include "host/win32/database.h"
#include "host/win32/fault_log.h"
#include "host/win32/files.h"
#include "host/win32/internet.h"
#include "host/win32/processes.h"
#include "host/win32/profiles.h"
#include "host/win32/registry.h"
#include "host/win32/service_manager.h"
#include "host/win32/stop_signal.h"
#include "host/win32/system.h"
#include "host/win32/text.h"
#include "host/win32/threads.h"
#include "host/win32/trace.h"
#include "host/win32/wmi.h"
#include "window/definition.h"

namespace {

using xl::win32::narrow;
using xl::win32::widen;

// Member of the local Administrators group with the rights in force: an elevated token, or a service's.
bool isAdministrator() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                    0, 0, &administrators))
        return false;
    BOOL member = FALSE;
    const bool asked = ::CheckTokenMembership(nullptr, administrators, &member) != FALSE;
    ::FreeSid(administrators);
    return asked && member != FALSE;
}

std::string fullPath(const std::string& path) {
    const std::wstring wide = widen(path);
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    const DWORD n = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (n == 0 || n >= size) return path;
    full.resize(n);
    return narrow(full);
}

// The services, made and wired as the window program's composition root makes them, with the model as their
// window.
class ConsoleServices {
  public:
    ConsoleServices() {
        stop_.reportFaultsTo(model_);
        threads_.reportFaultsTo(model_);
    }
    ConsoleServices(const ConsoleServices&) = delete;
    ConsoleServices& operator=(const ConsoleServices&) = delete;

    xl::console::ConsoleModel& model() { return model_; }
    xl::Host& host() { return host_; }

    // Stops whatever still runs (a WMI query past its answer, say) and lets go of the automation objects
    // while COM is still up.
    void finish() {
        stop_.request();
        if (threads_.stopAndJoin(5000))
            automation_.releaseAll();
        else
            files_.abandonOpenFiles();  // a stuck worker's half-written download goes
    }

  private:
    xl::win32::StopSignal stop_;
    xl::win32::Win32Threads threads_{stop_};
    xl::console::ConsoleModel model_{xl::kWindowDefinition};
    xl::win32::Win32Files files_{threads_};
    xl::win32::Win32Database database_{files_};
    xl::win32::Win32Registry registry_;
    xl::win32::Win32Processes processes_{stop_};
    xl::win32::Win32System system_;
    xl::win32::Win32Automation automation_;
    xl::win32::Win32Wmi wmi_{threads_, model_};
    xl::win32::Win32Internet internet_{stop_};
    xl::win32::Win32ServiceManager serviceManager_;
    xl::win32::Win32Profiles profiles_;
    xl::Host host_{model_,  model_,      model_, files_,    database_, registry_,       processes_,
                   system_, automation_, wmi_,   internet_, threads_,  serviceManager_, profiles_};
};

int run(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(narrow(argv[i]));

    // The patch scan talks to the update agent on this thread, as the window's thread does.
    xl::win32::ScopedCom com(COINIT_APARTMENTTHREADED);
    ConsoleServices services;
    xl::win32::trace("cli: services made");
    xl::console::Environment environment{services.host(), services.model(), &isAdministrator, XL_VERSION,
                                         &fullPath};
    // Progress goes to standard error while the verb runs: drawn in place on a console, plain lines
    // otherwise.
    xl::console::ProgressLine progress(
        services.model(), xl::console::win32::isConsole(STD_ERROR_HANDLE),
        [](std::string_view text) { xl::console::win32::writeText(STD_ERROR_HANDLE, text); },
        xl::console::win32::consoleWidth(STD_ERROR_HANDLE));
    environment.progress = &progress;
    const xl::console::Printed printed = xl::console::runConsole(arguments, environment);
    xl::win32::trace("cli: verb done");
    services.finish();
    xl::win32::trace("cli: workers ended");
    // Faults go where the window program keeps them too, for whoever looks at the machine later.
    for (const xl::console::FaultRecord& fault : services.model().faults())
        xl::win32::appendToFaultLog("xiuling-cli: " + fault.place, fault.reason);
    if (!printed.err.empty()) xl::console::win32::writeText(STD_ERROR_HANDLE, printed.err);
    if (!printed.out.empty() && !xl::console::win32::writeText(STD_OUTPUT_HANDLE, printed.out)) {
        xl::console::win32::writeText(STD_ERROR_HANDLE, "xiuling-cli: 无法写出结果\n");
        if (printed.exitCode == 0) return 1;
    }
    return printed.exitCode;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    try {
        return run(argc, argv);
    } catch (...) {
        // Nothing is left to report to but the error stream and the program's log.
        const std::string reason = xl::currentExceptionText();
        xl::win32::appendToFaultLog("xiuling-cli", reason);
        xl::console::win32::writeText(STD_ERROR_HANDLE, "xiuling-cli: 程序内部错误：" + reason + "\n");
        return xl::console::kExitCannotRun;
    }
}
