// icons repair: the icon page's button.
#include "console/verbs.h"
#include "tools/icon_repair.h"

namespace xl::console {

Outcome runIconRepair(Session& session) {
    onRepairIconsClick(session.host.registry, session.host.system, session.model);
    const std::vector<MessageRecord> boxes = session.model.messages();
    Outcome outcome;
    const bool repaired = !boxes.empty() && boxes.back().text == kRepairDone;
    outcome.result.set("repaired", repaired);
    if (!repaired) outcome.exitCode = kExitSomeFailed;
    return outcome;
}

}  // namespace xl::console
