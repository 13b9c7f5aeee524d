// updates scan and updates install: the patch page's scan button, its selection buttons, and the installation
// worker the scan button starts once the scan has filled the list.
#include <algorithm>
#include <cctype>

#include "console/verbs.h"
#include "patches/patch_file_name.h"
#include "patches/scan.h"
#include "patches/selection.h"
#include "window/definition.h"

namespace xl::console {

namespace {

constexpr std::string_view kInstallCaption = "下载并安装";

struct Update {
    int row = 0;  // from 0
    std::string id;
    std::string title;
    std::string description;
    std::string size;
    std::string url;
    bool checked = false;
};

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// An update's name for --id: the "KB" number its title carries, as administrators know updates; failing
// that, the name of the file it downloads.
std::string updateId(std::string_view title, std::string_view url) {
    const std::string t = upper(title);
    for (std::size_t at = t.find("KB"); at != std::string::npos; at = t.find("KB", at + 2)) {
        std::size_t end = at + 2;
        while (end < t.size() && std::isdigit(static_cast<unsigned char>(t[end]))) ++end;
        const bool wordStart = at == 0 || !std::isalnum(static_cast<unsigned char>(t[at - 1]));
        if (end > at + 2 && wordStart) return t.substr(at, end - at);
    }
    return patchFileName(url).value_or("");
}

// "KB5034441", "kb5034441" and "5034441" name the same update.
bool idMatches(std::string_view wanted, std::string_view id) {
    const std::string w = upper(wanted);
    const std::string i = upper(id);
    return w == i || (i.starts_with("KB") && "KB" + w == i);
}

std::vector<Update> updatesInList(ConsoleModel& model) {
    std::vector<Update> updates;
    const std::vector<ConsoleModel::Row> rows = model.reportRows(ctl::列表框_漏洞显示);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto cell = [&](std::size_t c) { return c < rows[r].cells.size() ? rows[r].cells[c] : ""; };
        updates.push_back({static_cast<int>(r), updateId(cell(0), cell(3)), cell(0), cell(1), cell(2),
                           cell(3), rows[r].check == 1});
    }
    return updates;
}

Json updateJson(const Update& u) {
    Json item = Json::object();
    item.set("id", u.id);
    item.set("title", u.title);
    item.set("description", u.description);
    item.set("size", u.size);
    item.set("url", u.url);
    item.set("selected", u.checked);
    return item;
}

// The scan, as the button runs it. False when the agent could not look: the status says why.
bool scan(Session& session, Outcome& outcome) {
    // The page's timer has long ticked by the time a user clicks: with no row checked it has made the button
    // the scan button.
    onPatchTimer(session.model);
    onScanButtonClick(session.host, session.state);
    const std::string status = session.model.caption(ctl::标签_状态);
    outcome.result.set("status", status);
    outcome.lines.push_back(status);
    // Only a finished scan turns the button into the install button.
    if (session.model.caption(ctl::按钮_检测漏洞) != kInstallCaption) {
        outcome.exitCode = kExitCannotRun;
        return false;
    }
    return true;
}

// Windows waits for a restart before the updates installed so far take effect.
void noteRestart(Outcome& outcome, bool restart) {
    outcome.result.set("rebootRequired", restart);
    if (restart) outcome.lines.push_back("需要重新启动计算机");
}

}  // namespace

Outcome runUpdateScan(Session& session) {
    Outcome outcome;
    Json updates = Json::array();
    const bool scanned = scan(session, outcome);
    if (scanned) {
        for (const Update& u : updatesInList(session.model)) {
            updates.push(updateJson(u));
            outcome.lines.push_back(u.id + "\t" + u.title + "\t" + u.size + "\t" + u.url);
        }
    }
    outcome.result.set("updates", std::move(updates));
    noteRestart(outcome, scanned && session.state.restartPending);
    return outcome;
}

Outcome runUpdateInstall(Session& session, const Command& command) {
    Outcome outcome;
    if (!scan(session, outcome)) return outcome;

    ConsoleModel& model = session.model;
    Json notMissing = Json::array();
    if (command.all) {
        onSelectAllClick(model);
    } else {
        onSelectNoneClick(model);
        const std::vector<Update> found = updatesInList(model);
        for (const std::string& wanted : command.ids) {
            bool any = false;
            for (const Update& u : found) {
                if (!idMatches(wanted, u.id)) continue;
                model.reportSetCheckState(ctl::列表框_漏洞显示, u.row, 1);
                any = true;
            }
            // Not among the missing updates: installed already, or not for this machine. Nothing to do.
            if (!any) {
                notMissing.push(wanted);
                outcome.lines.push_back(wanted + "：不在缺少的更新之中，无需安装");
            }
        }
    }
    outcome.result.set("notMissing", std::move(notMissing));

    const std::vector<Update> chosen = [&] {
        std::vector<Update> all = updatesInList(model);
        std::erase_if(all, [](const Update& u) { return !u.checked; });
        return all;
    }();
    Json installed = Json::array();
    Json failed = Json::array();
    bool restart = session.state.restartPending;
    if (!chosen.empty()) {
        model.setStepCounter([&state = session.state] { return state.g_currentPatchNo.load(); });
        onPatchTimer(model);                             // rows checked: the button reads "下载并安装"
        onScanButtonClick(session.host, session.state);  // and starts the installation worker
        session.threads.waitForWorkers();
        model.setStepCounter(nullptr);

        // What the worker did with each row, as it counted them; a row it never reached (the run was
        // stopped) failed.
        const std::vector<PatchOutcome>& outcomes = session.state.patchOutcomes;
        const std::vector<MessageRecord> boxes = model.messages();
        for (const Update& u : chosen) {
            const auto done = std::find_if(outcomes.begin(), outcomes.end(),
                                           [&](const PatchOutcome& o) { return o.row == u.row + 1; });
            const bool ok = done != outcomes.end() && done->installed;
            Json item = updateJson(u);
            if (ok) {
                item.set("rebootRequired", done->restartNeeded);
                restart = restart || done->restartNeeded;
            } else {
                // The worker's reason, then the boxes the row showed (which address, which file).
                Json reasons = Json::array();
                reasons.push(done != outcomes.end() ? done->reason : "安装未完成");
                for (const MessageRecord& box : boxes)
                    if (box.step == u.row + 1) reasons.push(box.text);
                item.set("reasons", std::move(reasons));
            }
            outcome.lines.push_back((ok ? "已安装：" : "安装失败：") + u.id + "\t" + u.title);
            (ok ? installed : failed).push(std::move(item));
        }
        const std::string status = model.caption(ctl::标签_状态);
        outcome.result.set("status", status);
        outcome.lines.push_back(status);
    } else {
        outcome.lines.push_back("没有要安装的更新");
    }
    noteRestart(outcome, restart);
    if (failed.size() > 0) outcome.exitCode = kExitSomeFailed;
    outcome.result.set("installed", std::move(installed));
    outcome.result.set("failed", std::move(failed));
    return outcome;
}

}  // namespace xl::console
