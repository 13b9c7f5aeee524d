// The controls of the window the program asked for, built from the definition it handed over: captions,
// disabled states, pages, progress, list-box lines, report rows with check boxes, tree items and grid cells.
//
// Workers never wait on the window: a write from any thread but the UI thread is queued, in order, and
// applied when the UI thread pumps or when anyone reads a control (a read applies the queued writes first, so
// a thread sees every write it made before). Calls that write and answer (a new row's index, a new tree item)
// are reads in this sense. Every queued caption is kept, not coalesced, so captionWrites shows each text the
// program wrote.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/host.h"

namespace xl::fake {

class UiThread;

struct ReportRow {
    std::vector<std::string> cells;
    int check = 0;
};

struct TreeNode {
    std::string text;
    TreeItem parent = kNoTreeItem;
};

// The state of one control; which fields mean something depends on its kind.
struct ControlState {
    std::string caption;
    std::vector<std::string> captionWrites;  // every caption written, in order
    bool disabled = false;
    int progress = 0;
    std::vector<int> progressSteps;  // every position set, in order
    int selectedPage = 0;
    std::vector<std::string> lines;                    // list box
    std::vector<std::pair<std::string, int>> columns;  // report list: title, width
    std::vector<ReportRow> rows;                       // report list
    std::vector<TreeNode> items;                       // tree, top-down in order of addition
    std::vector<std::vector<std::string>> grid;        // grid rows, each with its cells
    int currentRow = -1;
    int currentColumn = -1;
    bool checked = false;  // check box
    bool isCheckBox = false;
};

class FakeControls final : public Controls {
  public:
    explicit FakeControls(const UiThread& ui) : ui_(ui) {}

    // The controls of a newly shown window, named and numbered as `definition` says.
    void reset(const WindowDefinition& definition);
    ControlId idOf(std::string_view name) const;  // throws when the definition has no such control
    ControlId tabControl() const;                 // throws when the definition has none

    // ---- inspection and driving (the UI thread's view: queued writes applied first)
    ControlState state(ControlId id) const;  // a copy, safe while a worker runs; throws for no such control
    bool ignoresInput(ControlId id) const;   // a disabled control; an unknown one takes input
    void applyQueued();                      // the UI thread's pump
    void choosePage(int page);               // the user picks a page of the tab control
    void userClicked(ControlId id);          // a check box the user clicks turns over

    // ---- the service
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

  private:
    using Change = std::function<void(ControlState&)>;
    struct Write {
        ControlId control;
        Change change;
    };

    // A write: queued from a worker, applied at once (after the queue) on the UI thread.
    void write(ControlId id, Change change);
    // A read: the queue first, then `look` on the control's state.
    template <class Look>
    auto read(ControlId id, Look look) const {
        std::lock_guard lock(mu_);
        applyQueuedLocked();
        return look(stateLocked(id));
    }
    void applyQueuedLocked() const;
    ControlState& stateLocked(ControlId id) const;

    const UiThread& ui_;
    // Queued writes are the part of the state not yet shown, so applying them is no change a reader could
    // tell: const readers apply them.
    mutable std::mutex mu_;
    mutable std::map<ControlId, ControlState> states_;
    mutable std::vector<Write> queue_;
    std::map<std::string, ControlId, std::less<>> names_;
    ControlId tab_ = 0;
};

}  // namespace xl::fake
