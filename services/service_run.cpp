#include "services/service_run.h"

#include "app/text_rules.h"
#include "window/definition.h"

namespace xl {

ServiceRunGuard::ServiceRunGuard(ProgramState& state, bool ProgramState::*flag) {
    if (state.optimiseRunning || state.restoreRunning) return;
    flag_ = &(state.*flag);
    *flag_ = true;
}

ServiceRunGuard::~ServiceRunGuard() {
    if (flag_ != nullptr) *flag_ = false;
}

bool reachedWantedState(std::uint32_t error) {
    switch (error) {
        case 0:
        case 1056:
        case 1060:
        case 1062:
            return true;
        default:
            return false;
    }
}

std::string withFailures(std::string_view message, int failures) {
    std::string text(message);
    if (failures > 0) text += "\n其中" + text::numberToText(failures) + "项操作失败。";
    return text;
}

void showRestoreAvailable(Controls& controls, bool available) {
    controls.setDisabled(ctl::按钮_恢复, !available);
}

}  // namespace xl
