/*
 * Keeps service runs from overlapping, inside the program through a flag in the shared state and
 * across processes through the manager's lock, and turns step outcomes into counts and message
 * text.
 */
#include "services/service_run.h"

#include "app/text_rules.h"
#include "window/definition.h"

namespace xl {

ServiceRunGuard::ServiceRunGuard(ProgramState& state, bool ProgramState::*flag) {
    // Either flag refuses, whichever one was passed in. flag_ then stays null, so the destructor
    // leaves the flag of the run in progress alone.
    if (state.optimiseRunning || state.restoreRunning) return;
    flag_ = &(state.*flag);
    *flag_ = true;
}

ServiceRunGuard::~ServiceRunGuard() {
    if (flag_ != nullptr) *flag_ = false;
}

int ServiceRunResult::failures() const {
    int n = 0;
    for (const ServiceStepResult& step : steps) n += step.outcome == StepOutcome::Failed ? 1 : 0;
    return n;
}

bool ServiceRunResult::changedAny() const {
    // AlreadySo and Failed do not count, so a run made up of only those two reports no change.
    for (const ServiceStepResult& step : steps)
        if (step.outcome == StepOutcome::Done) return true;
    return false;
}

std::unique_ptr<ServiceRunLock> lockServiceRuns(ServiceManager& manager, std::string& problem) {
    std::uint32_t error = 0;
    std::unique_ptr<ServiceRunLock> lock = manager.lockRuns(error);
    if (lock) return lock;
    // Both branches end in nullptr; 170 only selects the text that tells the user to wait.
    if (error == 170)  // ERROR_BUSY
        problem =
            "本机上另一个服务优化或恢复正在进行（在本程序的窗口或命令行程序中）。请等它结束后再试。\n"
            "没有更改任何服务。";
    else
        problem = "无法确认本机上没有另一个服务优化或恢复正在进行（错误 " + std::to_string(error) +
                  "）。\n没有更改任何服务。";
    return nullptr;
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
