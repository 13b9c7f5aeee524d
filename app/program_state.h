// The program's shared state: what the routines of the pages hand to each other.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace xl {

// One missing update found by the scan.
struct PatchRecord {
    std::string title;
    std::string description;
    double maxDownloadSize = 0.0;  // bytes
    std::string downloadUrl;       // never empty in a stored record
    bool autoSelectOnWebSites = false;
};

// What the latest installation run did with one checked row of the patch list.
struct PatchOutcome {
    int row = 0;  // 1-based, as the status counts rows
    bool installed = false;
    bool restartNeeded = false;  // installed, and in force only once Windows has restarted
    std::string reason;          // why not, as the status names it; empty when installed
};

// Whose files one row of the clean-up grid stands for: a profile (its SID, account name and folder), or, with
// an empty SID, the whole machine's.
struct RowProfile {
    std::string sid;
    std::string name;
    std::string folder;
    bool operator==(const RowProfile&) const = default;
};

// The clean-up page's workers: the preview and the clean-up, never two at once.
struct CleanupWork {
    std::atomic<int> generation{0};       // raised to call off the preview at work
    std::atomic<bool> cleaning{false};    // a clean-up is running: clicks and previews wait for its end
    std::mutex worker;                    // held by the page's worker for the whole of its run
    std::vector<RowProfile> rowProfiles;  // the grid's rows, in order: written by the worker under `worker`
};

// The program's globals. Arrays are std::vector here (index 0 is element 1); `at` keeps every access checked.
struct ProgramState {
    std::vector<std::string> g_infoLines;  // lines of the hardware answer being added to the tree
    int g_infoLineNo = 0;                  // 1-based line being added
    std::vector<PatchRecord>
        g_patchRecords;                    // the latest scan's records; row k of the patch list is element k
    int g_patchCount = 0;                  // records found by the latest scan
    std::atomic<int> g_currentPatchNo{0};  // 1-based row the installation worker is on

    // Guards that keep re-entrant clicks and workers apart.
    bool optimiseRunning = false;             // a service optimisation run is in progress
    bool restoreRunning = false;              // a restore of the recorded service states is in progress
    bool patchColumnsReady = false;           // the patch list's columns have been added
    std::atomic<bool> workerRunning{false};   // the installation worker is running
    std::vector<PatchOutcome> patchOutcomes;  // the latest installation run's, in row order (the worker's)
    bool restartPending = false;              // the latest scan found Windows waiting for a restart
    CleanupWork cleanup;
    // The account the clean-up and the icon repair act for, by SID, when the console's --user names one;
    // empty: whom the window acts for (the desktop's user).
    std::string actFor;

    // Runs once at program end, after any worker has stopped.
    void release() {
        g_infoLines.clear();
        g_infoLines.shrink_to_fit();
        g_patchRecords.clear();
        g_patchRecords.shrink_to_fit();
    }
};

}  // namespace xl
