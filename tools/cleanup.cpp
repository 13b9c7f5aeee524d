#include "tools/cleanup.h"

#include <algorithm>
#include <functional>
#include <mutex>

#include "app/text_rules.h"
#include "tools/clean_entry.h"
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

// Whole-number percentages, truncated: three rows give 33, 66, 100.
int percentDone(int row, int rows) {
    return static_cast<int>(text::intDiv(std::int64_t{row} * 100, rows));
}

// The preview: the list into the grid, then each entry's size as it is measured.
void preview(Host& host, ProgramState& state, int generation) {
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
    const std::vector<ListEntry> entries = loadCleanList(host.controls, host.database);
    host.controls.setCaption(ctl::标签_清理合计, kMeasuring);
    const ProtectedPlaces places = protectedPlaces(host.system, host.files);
    EntrySize total;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CleanTarget target = cleanTarget(host.system, entries[i].path, entries[i].second);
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

void cleanUp(Host& host, ProgramState& state) {
    std::lock_guard one(state.cleanup.worker);
    const auto finish = [&] {
        host.controls.setDisabled(ctl::按钮2, false);
        state.cleanup.cleaning = false;
    };
    try {
        cleanList(host);
    } catch (...) {
        finish();  // the page stays usable; the failure itself goes on to the worker's own boundary
        throw;
    }
    finish();
}

}  // namespace

std::vector<ListEntry> loadCleanList(Controls& controls, ListDatabase& database) {
    const int records = std::max(database.recordCount(), 0);
    std::vector<ListEntry> entries;
    entries.reserve(static_cast<std::size_t>(records));
    for (int k = 1; k <= records; ++k) {
        database.goToRecord(k);
        entries.push_back({database.field(1), database.field(2)});
    }
    // Fresh rows: nothing of an earlier preview or run stays in any column.
    controls.setGridRowCount(ctl::高级表格1, 0);
    controls.setGridRowCount(ctl::高级表格1, records);
    for (int k = 1; k <= records; ++k) {
        controls.setGridCell(ctl::高级表格1, k - 1, kPathColumn,
                             entries[static_cast<std::size_t>(k - 1)].path);
        controls.setGridCell(ctl::高级表格1, k - 1, kOutcomeColumn, kNotHandled);
    }
    return entries;
}

CleanupReport cleanList(Host& host) {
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
    const std::vector<ListEntry> entries = loadCleanList(host.controls, host.database);
    const ProtectedPlaces places = protectedPlaces(host.system, host.files);

    const int rows = static_cast<int>(entries.size());
    std::uint64_t freed = 0;
    for (int r = 1; r <= rows; ++r) {
        if (stop()) {
            report.stopped = true;
            return report;
        }
        host.controls.setGridCurrentCell(ctl::高级表格1, r - 1, 0);
        const ListEntry& entry = entries[static_cast<std::size_t>(r - 1)];
        const EntryResult result = cleanTargetNow(
            host.files, host.system, cleanTarget(host.system, entry.path, entry.second), places, stop);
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
    host.controls.setCaption(ctl::标签_清理合计, kCleaning);
    if (!host.threads.start([&host, &state] { cleanUp(host, state); })) {
        host.controls.setDisabled(ctl::按钮2, false);
        host.controls.setCaption(ctl::标签_清理合计, "");
        state.cleanup.cleaning = false;
        reportNotStarted(host, kCleanupNotStarted);
    }
}

void onCleanupPageChanged(Host& host, ProgramState& state) {
    const int generation = ++state.cleanup.generation;
    if (host.controls.selectedPage(ctl::高级选择夹1) != page::kCleanup || state.cleanup.cleaning.load())
        return;
    if (!host.threads.start([&host, &state, generation] { preview(host, state, generation); }))
        reportNotStarted(host, kPreviewNotStarted);
}

}  // namespace xl
