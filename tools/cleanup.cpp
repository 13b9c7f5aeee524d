#include "tools/cleanup.h"

#include <algorithm>
#include <functional>
#include <mutex>

#include "app/text_rules.h"
#include "tools/clean_entry.h"
#include "tools/user_places.h"
#include "window/definition.h"

namespace xl {

namespace {

constexpr std::uint32_t kErrorStyle = 0x10;  // MB_ICONERROR

std::string listPath(Files& files) {
    return files.programFolder() + "\\" + std::string(kCleanListName);
}

void reportMissingList(Files& files, Dialogs& dialogs, const std::string& path) {
    const std::string text = files.presence(path) == Files::Presence::Absent
                                 ? "找不到清理列表文件：" + path
                                 : "无法读取清理列表文件：" + path;
    dialogs.messageBox(text, kErrorStyle, "错误：");
}

std::string countText(int n, std::string_view unit) {
    return text::numberToText(n) + std::string(unit);
}

// Column 1 for a handled entry.
std::string outcomeText(const EntryResult& r) {
    std::string out;
    if (r.found() == 0) {
        out = kNotFound;
    } else if (r.deleted + r.left == 0) {
        out = kProtected;
    } else if (!r.pattern) {
        out = r.deleted > 0 ? kDeleted : kNotDeleted;
    } else {
        out = r.left == 0 ? std::string(kAllDeleted) : countText(r.left, kSomeLeft);
        if (r.protectedFiles > 0)
            out += std::string(kTextSeparator) + countText(r.protectedFiles, kSomeProtected);
    }
    // What the walk could not look at may still hold matching files: the row says so.
    if (r.unreadableFolders > 0)
        out += std::string(kTextSeparator) + countText(r.unreadableFolders, kSomeFoldersUnreadable);
    if (r.limitReached) out += std::string(kTextSeparator) + std::string(kWalkLimitReached);
    return out;
}

std::string sizeColumnText(const EntrySize& size) {
    if (size.files == 0 && size.protectedFiles > 0) return std::string(kProtected);
    std::string out = text::numberToText(size.files) + std::string(kFileCount);
    if (size.files > 0) out += std::string(kTextSeparator) + text::sizeText(size.bytes);
    if (size.protectedFiles > 0)
        out += std::string(kTextSeparator) + text::numberToText(size.protectedFiles) +
               std::string(kSomeProtected);
    return out;
}

// A worker that the system would not start. Once the window is closing none is started, and none is missed.
void reportNotStarted(Host& host, std::string_view text) {
    if (host.threads.stopRequested() || host.window.closing()) return;
    host.dialogs.messageBox(text, kErrorStyle, "错误：");
}

// One row of the grid: a list entry, for one person (or for nobody: a line of the whole machine, or a
// per-user line with nobody to act for), and the path the row shows.
struct CleanRow {
    const ListEntry* entry = nullptr;
    const UserPlaces* user = nullptr;
    std::string shown;
};

// Whose files the page takes: every profile's when 所有用户 is checked; the console's --user; else the
// desktop's user (and every profile for a clean-up run as SYSTEM with nobody signed in).
Audience cleanupAudience(Profiles& profiles, const ProgramState& state, bool allUsers) {
    if (allUsers) return {Audience::Kind::Everyone, {}};
    if (!state.actFor.empty()) return {Audience::Kind::One, {state.actFor, {}}};
    return defaultAudience(profiles, true);
}

// The rows for the entries: a line naming a per-user place once for each cleanable profile when everyone's
// files are asked for (showing the path it stands for, so that whose files they are can be seen), once for
// the person otherwise; every other line once, as written.
std::vector<CleanRow> rowsFor(System& system, const std::vector<ListEntry>& entries,
                              const MachineProfiles& machine, const Audience& audience) {
    std::vector<const UserPlaces*> everyone;
    for (const UserPlaces& user : machine.profiles) {
        // Two entries for one folder (a copy the system keeps of a broken profile) are one profile.
        const bool seen = std::any_of(everyone.begin(), everyone.end(), [&](const UserPlaces* u) {
            return isWithin(u->profile, user.profile) && isWithin(user.profile, u->profile);
        });
        if (user.cleanable && !isServiceAccount(user.sid) && !seen) everyone.push_back(&user);
    }
    const UserPlaces* one =
        audience.kind == Audience::Kind::One ? machine.find(audience.account.sid) : nullptr;
    std::vector<CleanRow> rows;
    for (const ListEntry& entry : entries) {
        if (!namesPerUserPlace(entry.path)) {
            rows.push_back({&entry, nullptr, entry.path});
        } else if (audience.kind == Audience::Kind::Everyone && !everyone.empty()) {
            for (const UserPlaces* user : everyone)
                rows.push_back({&entry, user, expandFor(system, entry.path, user)});
        } else {
            rows.push_back({&entry, one, entry.path});
        }
    }
    return rows;
}

// The rows into the grid ("未处理" beside each) and whose each one is.
void showRows(Controls& controls, ProgramState& state, const std::vector<CleanRow>& rows) {
    std::vector<std::string> shown;
    state.cleanup.rowProfiles.clear();
    for (const CleanRow& row : rows) {
        shown.push_back(row.shown);
        state.cleanup.rowProfiles.push_back(
            row.user ? RowProfile{row.user->sid, row.user->name, row.user->profile} : RowProfile{});
    }
    showCleanRows(controls, shown);
}

// Whole-number percentages, truncated: three rows give 33, 66, 100.
int percentDone(int row, int rows) {
    return static_cast<int>(text::intDiv(std::int64_t{row} * 100, rows));
}

// The preview: the list into the grid, then each entry's size as it is measured.
void preview(Host& host, ProgramState& state, int generation, bool allUsers) {
    std::lock_guard one(state.cleanup.worker);
    const auto stop = [&] {
        return host.threads.stopRequested() || state.cleanup.generation.load() != generation;
    };
    if (stop()) return;
    if (!host.database.open(listPath(host.files), kCleanListAlias)) {
        host.controls.setGridRowCount(ctl::高级表格1, 0);
        host.controls.setCaption(ctl::标签_清理合计, "");
        return;
    }
    const std::vector<ListEntry> entries = readCleanList(host.database);
    const MachineProfiles machine =
        readMachineProfiles(host.profiles, host.registry, host.system, host.files);
    const std::vector<CleanRow> rows =
        rowsFor(host.system, entries, machine, cleanupAudience(host.profiles, state, allUsers));
    showRows(host.controls, state, rows);
    host.controls.setCaption(ctl::标签_清理合计, kMeasuring);
    const ProtectedPlaces places = protectedPlaces(host.system, host.files, machine);
    EntrySize total;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CleanTarget target =
            cleanTargetFor(host.system, rows[i].entry->path, rows[i].entry->second, rows[i].user);
        const EntrySize size = measureEntry(host.files, host.system, target, places, stop);
        if (stop()) return;
        host.controls.setGridCell(ctl::高级表格1, static_cast<int>(i), kSizeColumn, sizeColumnText(size));
        total.files += size.files;
        total.bytes += size.bytes;
    }
    host.controls.setCaption(ctl::标签_清理合计, std::string(kTotalToFree) + text::sizeText(total.bytes) +
                                                     "（" + text::numberToText(total.files) +
                                                     std::string(kFileCount) + "）");
}

void cleanUp(Host& host, ProgramState& state, bool allUsers) {
    std::lock_guard one(state.cleanup.worker);
    const auto finish = [&] {
        host.controls.setDisabled(ctl::按钮2, false);
        host.controls.setDisabled(ctl::选择框_所有用户, false);
        state.cleanup.cleaning = false;
    };
    try {
        cleanList(host, state, allUsers);
    } catch (...) {
        finish();  // the page stays usable; the failure itself goes on to the worker's own boundary
        throw;
    }
    finish();
}

}  // namespace

std::vector<ListEntry> readCleanList(ListDatabase& database) {
    const int records = std::max(database.recordCount(), 0);
    std::vector<ListEntry> entries;
    entries.reserve(static_cast<std::size_t>(records));
    for (int k = 1; k <= records; ++k) {
        database.goToRecord(k);
        entries.push_back({database.field(1), database.field(2)});
    }
    return entries;
}

void showCleanRows(Controls& controls, const std::vector<std::string>& paths) {
    // Fresh rows: nothing of an earlier preview or run stays in any column.
    const int rows = static_cast<int>(paths.size());
    controls.setGridRowCount(ctl::高级表格1, 0);
    controls.setGridRowCount(ctl::高级表格1, rows);
    for (int k = 0; k < rows; ++k) {
        controls.setGridCell(ctl::高级表格1, k, kPathColumn, paths[static_cast<std::size_t>(k)]);
        controls.setGridCell(ctl::高级表格1, k, kOutcomeColumn, kNotHandled);
    }
}

std::vector<ListEntry> loadCleanList(Controls& controls, ListDatabase& database) {
    std::vector<ListEntry> entries = readCleanList(database);
    std::vector<std::string> paths;
    for (const ListEntry& entry : entries) paths.push_back(entry.path);
    showCleanRows(controls, paths);
    return entries;
}

CleanupReport cleanList(Host& host, ProgramState& state, bool allUsers) {
    CleanupReport report;
    const std::function<bool()> stop = [&] { return host.threads.stopRequested(); };
    if (stop()) {
        report.stopped = true;
        return report;
    }

    const std::string path = listPath(host.files);
    if (!host.database.open(path, kCleanListAlias)) {
        // Outcomes of an earlier run would look like this run's: show none, delete nothing.
        host.controls.setGridRowCount(ctl::高级表格1, 0);
        host.controls.setCaption(ctl::标签_清理合计, "");
        reportMissingList(host.files, host.dialogs, path);
        return report;
    }
    report.listOpened = true;
    const std::vector<ListEntry> entries = readCleanList(host.database);
    const MachineProfiles machine =
        readMachineProfiles(host.profiles, host.registry, host.system, host.files);
    const std::vector<CleanRow> planned =
        rowsFor(host.system, entries, machine, cleanupAudience(host.profiles, state, allUsers));
    showRows(host.controls, state, planned);
    const ProtectedPlaces places = protectedPlaces(host.system, host.files, machine);

    const int rows = static_cast<int>(planned.size());
    std::uint64_t freed = 0;
    for (int r = 1; r <= rows; ++r) {
        if (stop()) {
            report.stopped = true;
            return report;
        }
        host.controls.setGridCurrentCell(ctl::高级表格1, r - 1, 0);
        const CleanRow& row = planned[static_cast<std::size_t>(r - 1)];
        const EntryResult result = cleanTargetNow(
            host.files, host.system,
            cleanTargetFor(host.system, row.entry->path, row.entry->second, row.user), places, stop);
        if (result.stopped) {
            report.stopped = true;
            return report;
        }
        report.entries.push_back(result);
        // Written to the row being handled, not to whichever row the user may have clicked meanwhile.
        host.controls.setGridCell(ctl::高级表格1, r - 1, kOutcomeColumn, outcomeText(result));
        host.controls.setGridCell(ctl::高级表格1, r - 1, kSizeColumn,
                                  std::string(kFreed) + text::sizeText(result.freed));
        freed += result.freed;
        host.controls.setProgress(ctl::进度条1, percentDone(r, rows));
    }
    host.controls.setCaption(ctl::标签_清理合计, std::string(kTotalFreed) + text::sizeText(freed));
    return report;
}

void onCleanButtonClick(Host& host, ProgramState& state) {
    if (state.cleanup.cleaning.exchange(true)) return;  // one clean-up at a time; the click is ignored
    ++state.cleanup.generation;                         // a preview at work stops at its next step
    host.controls.setDisabled(ctl::按钮2, true);
    host.controls.setDisabled(ctl::选择框_所有用户, true);
    host.controls.setCaption(ctl::标签_清理合计, kCleaning);
    const bool allUsers = host.controls.checked(ctl::选择框_所有用户);
    if (!host.threads.start([&host, &state, allUsers] { cleanUp(host, state, allUsers); })) {
        host.controls.setDisabled(ctl::按钮2, false);
        host.controls.setDisabled(ctl::选择框_所有用户, false);
        host.controls.setCaption(ctl::标签_清理合计, "");
        state.cleanup.cleaning = false;
        reportNotStarted(host, kCleanupNotStarted);
    }
}

void onCleanupPageChanged(Host& host, ProgramState& state) {
    const int generation = ++state.cleanup.generation;
    if (host.controls.selectedPage(ctl::高级选择夹1) != page::kCleanup || state.cleanup.cleaning.load())
        return;
    const bool allUsers = host.controls.checked(ctl::选择框_所有用户);
    if (!host.threads.start(
            [&host, &state, generation, allUsers] { preview(host, state, generation, allUsers); }))
        reportNotStarted(host, kPreviewNotStarted);
}

void onAllUsersClick(Host& host, ProgramState& state) {
    onCleanupPageChanged(host, state);
}

}  // namespace xl
