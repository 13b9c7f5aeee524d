// The window of the console program: an in-memory model of the main window, its controls and its message
// boxes, in place of the real ones. The page routines run against it exactly as against the window; what
// they write (rows, cells, captions, tree items, boxes) is then read back and printed.
//
// Every call may come from any thread (the clean-up and installation workers write to it) and takes effect at
// once: there is no user-interface thread to wait for. A message box is recorded and answered with its
// default button, as a user who only ever presses Enter would answer it.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/host.h"

namespace xl::console {

// One message box a routine asked for, and how it was answered.
struct MessageRecord {
    std::string text;
    std::string title;  // empty: the program's default title
    std::uint32_t style = 0;
    int answer = 1;
    int step = 0;  // what the verb's step counter said when the box came (0 when it has none)
};

// The button a message box of this style answers with when Enter is pressed: the default button among the
// buttons the style shows (IDOK 1, IDCANCEL 2, IDABORT 3, IDRETRY 4, IDIGNORE 5, IDYES 6, IDNO 7, IDTRYAGAIN
// 10, IDCONTINUE 11).
int defaultButton(std::uint32_t style);

// A fault a routine, a worker or a service reported.
struct FaultRecord {
    std::string place;
    std::string reason;
};

// Told of the writes that show how far a long job is, as they land: the row the routine works on, its
// progress bar, its status labels and the rows it adds to a list. Called on the writing thread (a worker's,
// often), after the write and with no lock of the model held, so it may read the model back.
class ProgressSink {
  public:
    // The grid's current row moved to `row` of `rows`; `firstCell` is that row's first cell.
    virtual void gridRowAtHand(ControlId grid, int row, int rows, const std::string& firstCell) = 0;
    virtual void progressSet(ControlId bar, int position) = 0;
    virtual void captionSet(ControlId control, const std::string& text) = 0;
    virtual void listLineAdded(ControlId list, const std::string& text) = 0;

  protected:
    ~ProgressSink() = default;
};

class ConsoleModel final : public Window, public Controls, public Dialogs {
  public:
    // The controls and the tree's design-time items come from the definition, as the window builds them.
    explicit ConsoleModel(const WindowDefinition& definition);
    ConsoleModel(const ConsoleModel&) = delete;
    ConsoleModel& operator=(const ConsoleModel&) = delete;

    // ---- what the verbs set and read
    void selectPage(ControlId tab, int page);
    // Stamped on each message box from now on (a worker's current row, say); called under no lock of ours.
    void setStepCounter(std::function<int()> counter);
    // From now on the progress writes also go to `sink` (nullptr: to nobody). Set while no routine runs.
    void setProgressSink(ProgressSink* sink);
    std::vector<std::string> listLines(ControlId list) const;
    struct Row {
        std::vector<std::string> cells;
        int check = 0;
    };
    std::vector<Row> reportRows(ControlId list) const;
    std::vector<std::vector<std::string>> gridRows(ControlId grid) const;
    std::vector<MessageRecord> messages() const;
    std::vector<FaultRecord> faults() const;

    // Window: there is no window to show or loop for; nothing is ever closing.
    bool showStartWindow(const WindowDefinition& definition, EventSink& sink) override;
    void messageLoop() override {}
    void processPendingEvents() override {}
    bool closing() const override { return false; }
    void registerRelease(std::function<void()> release) override;
    // Runs the release routine once; the process itself ends when the console program returns.
    void endProcess(int exitCode) override;
    void reportFault(std::string_view place, std::string_view reason) noexcept override;

    // Controls
    std::string caption(ControlId control) override;
    void setCaption(ControlId control, std::string_view text) override;
    void setDisabled(ControlId control, bool disabled) override;
    int selectedPage(ControlId tab) override;
    void setProgress(ControlId bar, int position) override;
    void listBoxAdd(ControlId list, std::string_view text) override;
    void reportAddColumn(ControlId list, std::string_view title, int width) override;
    int reportRowCount(ControlId list) override;
    int reportInsertRow(ControlId list, std::string_view firstCell) override;
    void reportSetCell(ControlId list, int row, int column, std::string_view text) override;
    int reportCheckState(ControlId list, int row) override;
    void reportSetCheckState(ControlId list, int row, int state) override;
    void reportDeleteAllRows(ControlId list) override;
    TreeItem treeAddItem(ControlId tree, TreeItem parent, std::string_view text) override;
    std::vector<TreeLine> treeLines(ControlId tree) override;
    int gridRowCount(ControlId grid) override;
    void setGridRowCount(ControlId grid, int rows) override;
    std::string gridCell(ControlId grid, int row, int column) override;
    void setGridCell(ControlId grid, int row, int column, std::string_view text) override;
    void setGridCurrentCell(ControlId grid, int row, int column) override;
    int gridCurrentRow(ControlId grid) override;
    bool checked(ControlId box) override;
    void setChecked(ControlId box, bool on) override;

    // Dialogs
    int messageBox(std::string_view text, std::uint32_t style,
                   std::optional<std::string_view> title = std::nullopt) override;
    // A console has no menu to pop up and no dialog to save through: the menu is dismissed, the save
    // cancelled.
    int popupMenu(std::span<const std::string_view> items) override;
    std::optional<std::string> saveFileName(std::string_view defaultName,
                                            std::span<const FileType> types) override;

  private:
    struct TreeNode {
        std::string text;
        TreeItem parent = kNoTreeItem;
    };
    struct State {
        std::string caption;
        bool disabled = false;
        int page = 0;
        int progress = 0;
        std::vector<std::string> lines;
        std::vector<Row> rows;
        std::vector<TreeNode> items;
        std::vector<std::vector<std::string>> grid;
        int currentRow = -1;
        bool checked = false;
    };

    State& at(ControlId control);  // under mu_; a control the definition lacks is made on first use
    const State* find(ControlId control) const;

    mutable std::mutex mu_;
    std::map<ControlId, State> controls_;
    std::vector<MessageRecord> messages_;
    std::vector<FaultRecord> faults_;
    std::function<void()> release_;
    std::function<int()> step_;
    std::atomic<ProgressSink*> progress_{nullptr};
};

}  // namespace xl::console
