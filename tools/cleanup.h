// The file clean-up on page 2, driven by "filelist.edb" beside the program.
//
// Both jobs of the page run on a worker, one at a time, so the window keeps answering: the preview, which
// fills the grid with what each entry would remove whenever the page is shown, and the clean-up itself. A
// preview is called off when the page is left, a clean-up starts or the window closes; a clean-up runs to its
// end unless the window closes, and a second click meanwhile is ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/host.h"
#include "app/program_state.h"
#include "tools/clean_entry.h"
#include "tools/cleanup_texts.h"

namespace xl {

inline constexpr std::string_view kCleanListName = "filelist.edb";
inline constexpr std::string_view kCleanListAlias = "filelist";

// Grid columns: the entry, its outcome, its size (what it would remove, then what it freed).
inline constexpr int kPathColumn = 0;
inline constexpr int kOutcomeColumn = 1;
inline constexpr int kSizeColumn = 2;

// A click on "开始清理": calls off a preview and starts the clean-up, unless one is running.
void onCleanButtonClick(Host& host, ProgramState& state);

// The tab control's page changed: page 2 shown starts a preview, any other page calls one off.
void onCleanupPageChanged(Host& host, ProgramState& state);

// What a clean-up did: one result per entry handled, in the list's order.
struct CleanupReport {
    bool listOpened = false;  // false: the list could not be read (a box said so), nothing was deleted
    std::vector<EntryResult> entries;
    bool stopped = false;  // the program is ending: the entries after the last one here were not handled
};

// The clean-up itself, on the calling thread: every row in order (a per-user line once per profile when
// `allUsers`), each row's outcome, what it freed and the progress shown as it goes. The clean-up button's
// worker runs it; so does the console.
CleanupReport cleanList(Host& host, ProgramState& state, bool allUsers);

// "所有用户" checked or cleared: the preview counts again, for everyone's files or the desktop user's.
void onAllUsersClick(Host& host, ProgramState& state);

struct ListEntry {
    std::string path;    // the first field
    std::string second;  // the second field, empty when there is none
};

// The entries of the open list, in order.
std::vector<ListEntry> readCleanList(ListDatabase& database);
// Fresh rows in 高级表格1: the path in column 0, "未处理" in column 1, column 2 empty.
void showCleanRows(Controls& controls, const std::vector<std::string>& paths);
// Fills 高级表格1 from the open list, one row an entry as written. Gives the entries it wrote, in order.
std::vector<ListEntry> loadCleanList(Controls& controls, ListDatabase& database);

}  // namespace xl
