// clean and clean --dry-run: the clean-up page's worker, and its preview, run to their end.
#include <mutex>
#include <optional>

#include "console/chosen_list.h"
#include "console/host_with.h"
#include "console/verbs.h"
#include "tools/cleanup.h"
#include "window/definition.h"

namespace xl::console {

namespace {

// Whose files the row stands for: null for a line of the whole machine.
Json profileJson(const RowProfile& owner) {
    if (owner.sid.empty()) return {};
    Json profile = Json::object();
    profile.set("sid", owner.sid);
    profile.set("name", owner.name);
    profile.set("folder", owner.folder);
    return profile;
}

std::string cell(const std::vector<std::string>& cells, int column) {
    return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)] : "";
}

// What the entry did, as counts beside the grid's texts.
void addCounts(Json& entry, const EntryResult& r) {
    entry.set("deleted", r.deleted);
    entry.set("left", r.left);
    entry.set("protected", r.protectedFiles);
    entry.set("freed", r.freed);
    entry.set("unreadableFolders", r.unreadableFolders);
    entry.set("limitReached", r.limitReached);
}

}  // namespace

Outcome runClean(Session& session, const Command& command) {
    ChosenList list(session.host.database, command.list);
    Host host = hostWith(session.host, list, session.host.processes);

    // Whose files: everyone's as the window's 所有用户 says it, one account's as --user names it, else the
    // window's own choice (the desktop's user).
    session.model.setChecked(ctl::选择框_所有用户, command.allUsers);
    if (!command.user.empty()) {
        const std::optional<Account> account = session.host.profiles.findAccount(command.user);
        if (!account) {
            Outcome outcome;
            outcome.exitCode = kExitCannotRun;
            outcome.result.set("dryRun", command.dryRun);
            outcome.result.set("entries", Json::array());
            outcome.lines.push_back("找不到账户：" + command.user);
            return outcome;
        }
        session.state.actFor = account->sid;
    }

    std::optional<CleanupReport> report;
    if (command.dryRun) {
        // Shown, the page measures what each entry would remove: nothing is deleted.
        session.model.selectPage(ctl::高级选择夹1, page::kCleanup);
        onCleanupPageChanged(host, session.state);
        session.threads.waitForWorkers();
    } else {
        report = cleanList(host, session.state, command.allUsers);
    }

    Outcome outcome;
    outcome.result.set("dryRun", command.dryRun);
    outcome.result.set("list", list.opened());
    if (!list.openedOk()) {
        outcome.exitCode = kExitCannotRun;
        outcome.result.set("entries", Json::array());
        // The clean-up says so in its box; the preview only leaves the grid empty.
        if (command.dryRun) outcome.lines.push_back("无法读取清理列表文件：" + list.opened());
        return outcome;
    }

    std::vector<RowProfile> owners;
    {
        std::lock_guard done(session.state.cleanup.worker);
        owners = session.state.cleanup.rowProfiles;
    }
    // The texts are the grid's, as the window shows them; whether an entry failed is read from its counts.
    Json entries = Json::array();
    Json failed = Json::array();
    const std::vector<std::vector<std::string>> rows = session.model.gridRows(ctl::高级表格1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::string>& row = rows[i];
        Json entry = Json::object();
        entry.set("path", cell(row, kPathColumn));
        entry.set("outcome", cell(row, kOutcomeColumn));
        entry.set("size", cell(row, kSizeColumn));
        entry.set("profile", profileJson(i < owners.size() ? owners[i] : RowProfile{}));
        outcome.lines.push_back(cell(row, kPathColumn) + "\t" + cell(row, kOutcomeColumn) + "\t" +
                                cell(row, kSizeColumn));
        if (report) {
            // An entry the run did not reach (it was stopped) did not get done either.
            const EntryResult* result = i < report->entries.size() ? &report->entries[i] : nullptr;
            if (result != nullptr) addCounts(entry, *result);
            if (result == nullptr || result->failed()) failed.push(entry);
        }
        entries.push(std::move(entry));
    }
    const std::string total = session.model.caption(ctl::标签_清理合计);
    outcome.lines.push_back(total);
    outcome.result.set("entries", std::move(entries));
    outcome.result.set("total", total);
    if (report) {
        if (failed.size() > 0 || report->stopped) outcome.exitCode = kExitSomeFailed;
        outcome.result.set("failed", std::move(failed));
    }
    return outcome;
}

}  // namespace xl::console
