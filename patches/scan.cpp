#include "patches/scan.h"

#include <cstdio>

#include "app/fault.h"
#include "app/text_rules.h"
#include "patches/install_worker.h"
#include "patches/update_search.h"
#include "window/definition.h"

namespace xl {

namespace {

constexpr std::string_view kScanCaption = "检测系统漏洞";
constexpr std::string_view kInstallCaption = "下载并安装";

std::string hexCode(std::uint32_t code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(code));
    return buf;
}

// What the status label says when the scan could not look: never a count, which would read as "nothing
// missing".
std::string failureText(const SearchOutcome& outcome) {
    std::string text = outcome.status == SearchOutcome::Status::AgentUnavailable
                           ? "扫描失败，无法启动系统更新服务"
                           : "扫描失败，更新服务未能完成搜索";
    // The code on a line of its own, so the two-line label never breaks it apart.
    if (outcome.errorCode != 0) return text + "\r\n（错误代码" + hexCode(outcome.errorCode) + "）";
    return text + "。";
}

// Column 2: the size in KiB to one decimal place.
std::string sizeText(double bytes) {
    return text::numberToText(text::round(bytes / 1024, 1)) + " KB";
}

void scan(Host& host, ProgramState& state) {
    Controls& controls = host.controls;
    host.window.processPendingEvents();
    if (host.window.closing()) return;
    controls.reportDeleteAllRows(ctl::列表框_漏洞显示);
    state.g_patchRecords.clear();
    state.g_patchCount = 0;
    controls.setDisabled(ctl::按钮_检测漏洞, true);
    controls.setCaption(ctl::标签_状态, "正在扫描系统漏洞...");

    host.window.processPendingEvents();
    if (host.window.closing()) return;
    // Updates installed before and waiting for a restart: the person hears of it with the scan's outcome.
    state.restartPending = restartPending(host.automation);
    SearchOutcome outcome =
        searchMissingUpdates(host.automation, host.window, host.dialogs, state.g_patchRecords);
    if (outcome.status == SearchOutcome::Status::Interrupted || host.window.closing()) return;

    if (outcome.status != SearchOutcome::Status::Done) {
        // Nothing was looked at: the list stays empty and the button scans again at once.
        state.g_patchRecords.clear();
        controls.setCaption(ctl::标签_状态, failureText(outcome));
        controls.setDisabled(ctl::按钮_检测漏洞, false);
        controls.setCaption(ctl::按钮_检测漏洞, kScanCaption);
        return;
    }

    int n = static_cast<int>(state.g_patchRecords.size());
    // The pending restart on the label's second line.
    controls.setCaption(ctl::标签_状态, "扫描完毕，共有" + std::to_string(n) + "个可用更新！" +
                                            (state.restartPending ? std::string(kRestartPendingText) : ""));
    state.g_patchCount = n;

    // Row k shows element k: rows are only ever added at the end of a list emptied with the records.
    for (int i = 0; i < state.g_patchCount; ++i) {
        const PatchRecord& r = state.g_patchRecords.at(static_cast<std::size_t>(i));
        host.window.processPendingEvents();
        if (host.window.closing()) return;
        int row = controls.reportInsertRow(ctl::列表框_漏洞显示, r.title);
        controls.reportSetCell(ctl::列表框_漏洞显示, row, 1, r.description);
        controls.reportSetCell(ctl::列表框_漏洞显示, row, 2, sizeText(r.maxDownloadSize));
        controls.reportSetCell(ctl::列表框_漏洞显示, row, 3, r.downloadUrl);
        if (r.autoSelectOnWebSites) {
            host.window.processPendingEvents();
            if (host.window.closing()) return;
            controls.reportSetCheckState(ctl::列表框_漏洞显示, row, 1);
        }
    }

    host.window.processPendingEvents();
    if (host.window.closing()) return;
    controls.setDisabled(ctl::按钮_检测漏洞, false);
    // Also with nothing checked: the timer turns it back into the scan caption at its next tick.
    controls.setCaption(ctl::按钮_检测漏洞, kInstallCaption);
}

// The thread's entry: nothing unwinds out of it. The worker clears state.workerRunning on every way out, and
// it alone does: a flag cleared here, after the worker has returned, could be the flag of a worker started
// since.
void runWorker(Host& host, ProgramState& state) noexcept {
    try {
        installCheckedPatches(host, state);
    } catch (...) {
        // The run is over and the program goes on: the page is given back (the worker had disabled it, so no
        // second worker can have started meanwhile) and the user can scan again, unless the program is
        // ending.
        host.window.reportFault("installCheckedPatches", currentExceptionText());
        if (!host.threads.stopRequested()) {
            host.controls.setCaption(ctl::按钮_检测漏洞, kScanCaption);
            for (ControlId c : kPatchControls) host.controls.setDisabled(c, false);
        }
    }
}

void startInstallation(Host& host, ProgramState& state) {
    // One worker at a time: the button goes grey here, before the thread exists, so a second click cannot
    // slip in before the worker has disabled its controls itself.
    if (state.workerRunning.exchange(true)) return;
    host.controls.setDisabled(ctl::按钮_检测漏洞, true);
    bool started = host.threads.start([&host, &state] { runWorker(host, state); });
    if (!started) {
        state.workerRunning = false;
        host.controls.setDisabled(ctl::按钮_检测漏洞, false);
    }
}

}  // namespace

void onScanButtonClick(Host& host, ProgramState& state) {
    host.window.processPendingEvents();
    if (host.window.closing()) return;
    // The caption tells the two commands apart: only the exact scan caption scans.
    if (host.controls.caption(ctl::按钮_检测漏洞) == kScanCaption) {
        // The worker reads the records; a scan must not replace them under it.
        if (!state.workerRunning) scan(host, state);
    } else {
        startInstallation(host, state);
    }
}

}  // namespace xl
