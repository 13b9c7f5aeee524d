// The console program as a whole: a command line in, the text to print and the exit code out. The Windows
// entry (console/win32) supplies the system's services and prints; the native tests supply the fake host's.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "app/host.h"
#include "console/model.h"
#include "console/progress.h"

namespace xl::console {

struct Environment {
    // Every system service. Its window, controls and dialogs are `model`.
    Host& host;
    ConsoleModel& model;
    // Whether the process runs with administrator rights; asked only before a verb that changes the machine.
    std::function<bool()> isAdministrator;
    std::string_view version;
    // The full path of a file the command line names relative to the current folder (--list).
    std::function<std::string(const std::string&)> fullPath = [](const std::string& path) { return path; };
    // Where the verb's progress goes while it runs (standard error), unless --quiet; nullptr: nowhere.
    ProgressLine* progress = nullptr;
};

struct Printed {
    int exitCode = 0;
    std::string out;  // UTF-8 for standard output, lines ended by "\n"
    std::string err;  // UTF-8 for standard error
};

Printed runConsole(std::span<const std::string> arguments, Environment& environment);

}  // namespace xl::console
