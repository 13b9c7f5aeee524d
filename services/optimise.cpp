#include "services/optimise.h"

#include "app/text_rules.h"
#include "services/tables.h"
#include "window/definition.h"

namespace xl {

namespace {

// sc's answers that leave the service as wanted: no such service here (1060; most of these services are gone
// from newer Windows), a stop sent to a stopped service (1062), a start sent to a running one (1056).
bool commandSucceeded(const RunResult& result) {
    if (!result.started) return false;
    switch (result.exitCode) {
        case 0:
        case 1056:
        case 1060:
        case 1062:
            return true;
        default:
            return false;
    }
}

// The system's own sc.exe: a file called sc beside the program or early on the search path must never be
// what runs with these rights.
std::string scProgram(System& system) {
    std::string folder = system.systemFolder();
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder + "\\sc.exe";
}

// Clears the running flag however the run ends, so a later click can start a new run.
class RunningFlag {
  public:
    explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunningFlag() { flag_ = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

  private:
    bool& flag_;
};

}  // namespace

std::string optimiseDoneMessage(int failures) {
    std::string message = "清理完毕！请稍后重启您的计算机";
    if (failures > 0) message += "\n其中" + text::numberToText(failures) + "项操作失败。";
    return message;
}

void onOptimiseButtonClick(Controls& controls, Window& window, Processes& processes, System& system,
                           Dialogs& dialogs, ProgramState& state) {
    // The pending-event points below can deliver another click on 按钮1; a nested run would interleave its
    // commands with this one's.
    if (state.optimiseRunning) return;
    RunningFlag running(state.optimiseRunning);

    window.processPendingEvents();
    const std::string sc = scProgram(system);
    window.processPendingEvents();

    int failures = 0;
    for (const TierTable& tier : tiersInOrder()) {
        for (std::size_t i = 0; i < tier.entries.size(); ++i) {
            // Between services the window repaints and shows the rows so far; the user may close it here.
            window.processPendingEvents();
            if (window.closing()) return;
            const ServiceEntry& entry = tier.entries[i];
            for (ServiceAction action : actionsFor(tier.tier, static_cast<int>(i) + 1)) {
                controls.listBoxAdd(ctl::列表框1, progressRow(action, entry));
                const RunResult result = processes.run({.application = sc,
                                                        .commandLine = commandLine(action, entry.keyName),
                                                        .wait = true,
                                                        .hidden = true});
                if (!commandSucceeded(result)) ++failures;
            }
        }
    }

    dialogs.messageBox(optimiseDoneMessage(failures), 0);
}

}  // namespace xl
