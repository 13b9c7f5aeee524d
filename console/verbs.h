// The verbs of the console program. Each runs the same page routine the window runs for it, against the
// system's services and the console's model of the window, and turns what the routine left in the model into
// a result: a JSON value and readable lines.
#pragma once

#include <string>
#include <vector>

#include "app/host.h"
#include "app/program_state.h"
#include "console/arguments.h"
#include "console/json.h"
#include "console/model.h"
#include "console/waiting_threads.h"

namespace xl::console {

// The exit codes.
inline constexpr int kExitDone = 0;        // everything done
inline constexpr int kExitSomeFailed = 1;  // some actions failed; the output says which
inline constexpr int kExitUsage = 2;       // the command line is no command
inline constexpr int kExitNeedsAdmin =
    3;  // a verb that changes the machine was run without administrator rights
inline constexpr int kExitCannotRun = 4;  // the job could not run at all

// What a verb's routines run against. host.window, host.controls and host.dialogs are `model`, and
// host.threads is `threads`.
struct Session {
    Host& host;
    ConsoleModel& model;
    WaitingThreads& threads;
    ProgramState& state;
};

struct Outcome {
    int exitCode = kExitDone;
    Json result = Json::object();    // the verb's own members of the JSON document
    std::vector<std::string> lines;  // the readable output, one line each, without line ends
};

Outcome runInfo(Session& session);
Outcome runOptimise(Session& session);
Outcome runOptimiseDryRun(Session& session);
Outcome runRestore(Session& session);
Outcome runRecord(Session& session);
Outcome runClean(Session& session, const Command& command);
Outcome runIconRepair(Session& session, const Command& command);
Outcome runUpdateScan(Session& session);
Outcome runUpdateInstall(Session& session, const Command& command);

}  // namespace xl::console
