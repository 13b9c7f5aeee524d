#include "tools/cleanup.h"

#include <algorithm>
#include <set>
#include <vector>

#include "app/text_rules.h"
#include "window/definition.h"

namespace xl {

namespace {

constexpr std::uint32_t kErrorStyle = 0x10;  // MB_ICONERROR

// Only a full path names a file: a drive's root ("C:\...") or a share ("\\server\..."). Anything else would
// be resolved against whatever the current directory happens to be, which is never what a list means.
bool isFullPath(std::string_view path) {
    if (path.starts_with("\\\\")) return true;
    return path.size() >= 3 && path[1] == ':' && path[2] == '\\' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string cleanPattern(Files& files, const std::string& pattern) {
    // The whole list is taken before the first delete, so the deletes cannot disturb the search.
    const std::vector<FoundFile> found = files.findFiles(pattern, kCleanAttributeMask);
    if (found.empty()) return std::string(kNotFound);

    const std::string folder = text::left(pattern, text::findLast(pattern, "\\"));
    for (const FoundFile& file : found) files.deleteFile(folder + file.name);

    // What counts is whether each file is gone, not what its delete said. One more listing of the folder
    // tells that for all of them at once; asking for each name again can cost a search of the whole folder
    // per name (Wine's case-insensitive lookup of a missing name), which made a large folder take minutes.
    std::set<std::string> left;
    for (const FoundFile& file : files.findFiles(pattern, kCleanAttributeMask)) left.insert(file.name);
    int failures = 0;
    for (const FoundFile& file : found)
        if (left.count(file.name) != 0) ++failures;
    if (failures == 0) return std::string(kAllDeleted);
    return text::numberToText(failures) + std::string(kSomeLeft);
}

std::string cleanFile(Files& files, const std::string& path) {
    if (!files.fileExists(path)) return std::string(kNotFound);
    return std::string(files.deleteFile(path) ? kDeleted : kNotDeleted);
}

void reportMissingList(Files& files, Dialogs& dialogs, const std::string& listPath) {
    const std::string text =
        files.fileExists(listPath) ? "无法读取清理列表文件：" + listPath : "找不到清理列表文件：" + listPath;
    dialogs.messageBox(text, kErrorStyle, "错误：");
}

}  // namespace

void loadCleanList(Controls& controls, ListDatabase& database) {
    const int records = std::max(database.recordCount(), 0);
    controls.setGridRowCount(ctl::高级表格1, records);
    for (int k = 1; k <= records; ++k) {
        database.goToRecord(k);
        controls.setGridCell(ctl::高级表格1, k - 1, 0, database.field(1));
        controls.setGridCell(ctl::高级表格1, k - 1, 1, kNotHandled);
    }
}

void cleanEntry(Controls& controls, Files& files, System& system, const std::string& path) {
    // One list serves every user and every Windows: "%TEMP%\*.*" means this user's temporary folder.
    std::string expanded = system.expandEnvironment(path);
    std::replace(expanded.begin(), expanded.end(), '/', '\\');

    std::string outcome;
    if (!isFullPath(expanded)) {
        outcome = kNotFound;
    } else if (text::find(expanded, "*") > 0) {
        // "?" alone does not make a pattern: such a path names one file, and no file has that name.
        outcome = cleanPattern(files, expanded);
    } else {
        outcome = cleanFile(files, expanded);
    }
    controls.setGridCell(ctl::高级表格1, controls.gridCurrentRow(ctl::高级表格1), 1, outcome);
}

void onCleanButtonClick(Controls& controls, Files& files, ListDatabase& database, System& system,
                        Dialogs& dialogs, ProgramState&) {
    const std::string listPath = files.programFolder() + "\\" + std::string(kCleanListName);
    if (!database.open(listPath, kCleanListAlias)) {
        // Outcomes of an earlier run would look like this run's: show none, delete nothing.
        controls.setGridRowCount(ctl::高级表格1, 0);
        reportMissingList(files, dialogs, listPath);
        return;
    }
    loadCleanList(controls, database);

    const int rows = controls.gridRowCount(ctl::高级表格1);
    for (int r = 1; r <= rows; ++r) {
        controls.setGridCurrentCell(ctl::高级表格1, r - 1, 0);
        cleanEntry(controls, files, system, controls.gridCell(ctl::高级表格1, r - 1, 0));
        // Whole-number percentages, truncated: three rows give 33, 66, 100.
        controls.setProgress(ctl::进度条1, static_cast<int>(text::intDiv(std::int64_t{r} * 100, rows)));
    }
}

}  // namespace xl
