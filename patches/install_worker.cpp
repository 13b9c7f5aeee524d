#include "patches/install_worker.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/text_rules.h"
#include "patches/install_row.h"
#include "patches/run_agent.h"

namespace xl {

namespace {

// The worker counts as running until this is told otherwise, on every way out of the run.
class RunningFlag {
  public:
    explicit RunningFlag(std::atomic<bool>& running) : running_(running) {}
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;
    ~RunningFlag() { running_ = false; }
    void clear() { running_ = false; }

  private:
    std::atomic<bool>& running_;
};

}  // namespace

std::string installDoneText(std::span<const PatchOutcome> outcomes) {
    std::string message = "补丁安装完毕,请尽快重新启动您的计算机.";
    int failures = 0;
    bool restart = false;
    std::string reasons;
    for (const PatchOutcome& o : outcomes) {
        restart = restart || o.restartNeeded;
        if (o.installed) continue;
        ++failures;
        reasons += "第" + text::numberToText(o.row) + "个:" + o.reason + ".";
    }
    // Appended on the same line: the label has room for two lines and the message already wraps once.
    if (restart) message += kRestartNeededText;
    if (failures > 0) message += "其中" + text::numberToText(failures) + "个补丁安装失败." + reasons;
    return message;
}

void installCheckedPatches(Host& host, ProgramState& state) {
    RunningFlag running(state.workerRunning);
    state.patchOutcomes.clear();
    Controls& controls = host.controls;
    for (ControlId c : kPatchControls) controls.setDisabled(c, true);

    const int rows = controls.reportRowCount(ctl::列表框_漏洞显示);
    std::vector<PatchOutcome> outcomes;
    RunAgent agent(host.automation);
    for (int i = 1; i <= rows; ++i) {
        // The program is ending: the worker stops between rows and touches nothing more. An installer that
        // is already running is left to finish on its own.
        if (host.threads.stopRequested()) return;
        state.g_currentPatchNo = i;
        if (controls.reportCheckState(ctl::列表框_漏洞显示, i - 1) != 1) continue;
        // Made if missing (an existing folder is fine) and held for the row.
        FileNo folder = host.files.holdFolder(kPatchFolder);
        outcomes.push_back(installRow(host, state, agent, i - 1, folder != 0));
        if (folder != 0) host.files.close(folder);
    }
    if (host.threads.stopRequested()) return;

    controls.reportDeleteAllRows(ctl::列表框_漏洞显示);
    controls.setCaption(ctl::标签_状态, installDoneText(outcomes));
    controls.setCaption(ctl::按钮_检测漏洞, "检测系统漏洞");
    const bool restart =
        std::any_of(outcomes.begin(), outcomes.end(), [](const PatchOutcome& o) { return o.restartNeeded; });
    state.patchOutcomes = std::move(outcomes);
    // Nothing restarts the machine by itself: the person is told, and chooses the moment.
    if (restart) host.dialogs.messageBox(kRestartNeededBox, 64);
    // Finished before the controls come back: a click on the enabled button must find no worker running.
    running.clear();
    for (ControlId c : kPatchControls) controls.setDisabled(c, false);
}

}  // namespace xl
