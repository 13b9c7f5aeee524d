// icons repair: the icon page's button.
#include "console/verbs.h"
#include "tools/icon_repair.h"

namespace xl::console {

namespace {

std::string_view statusName(IconRepairResult::Status status) {
    switch (status) {
        case IconRepairResult::Status::Repaired:
            return "repaired";
        case IconRepairResult::Status::CouldNotChange:
            return "couldNotChange";
        case IconRepairResult::Status::RestoreFailed:
            return "restoreFailed";
    }
    return "";
}

}  // namespace

Outcome runIconRepair(Session& session) {
    const IconRepairResult result = repairIcons(session.host.registry, session.host.system);
    showIconRepairResult(session.model, result);  // the box's text goes to the output, as the window shows it
    Outcome outcome;
    const bool repaired = result.status == IconRepairResult::Status::Repaired;
    outcome.result.set("repaired", repaired);
    outcome.result.set("status", statusName(result.status));
    if (!repaired) outcome.exitCode = kExitSomeFailed;
    return outcome;
}

}  // namespace xl::console
