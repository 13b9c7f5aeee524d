/*
 * Holds the state of a window's controls and puts writes from several threads in one order. reset
 * builds the states from a definition; after that, setters pass a closure to write, which runs it
 * at once on the UI thread and queues it elsewhere, while getters and calls that return a new
 * index go through read, which drains the queue first. One mutex covers states and queue, and
 * closures run while it is held, so a closure must not call back into this class.
 */
#include "host/fake/controls.h"

#include "app/tree_lines.h"

#include <algorithm>
#include <stdexcept>

#include "host/fake/ui_thread.h"

namespace xl::fake {

namespace {

bool inside(int index, std::size_t size) {
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

// Sets a cell, growing the row to reach the column.
void setCell(std::vector<std::string>& cells, int column, std::string_view text) {
    // The column must not be negative; callers check that. Writing column 3 of a one-cell row
    // grows it to four cells, with 1 and 2 empty.
    if (cells.size() <= static_cast<std::size_t>(column)) cells.resize(static_cast<std::size_t>(column) + 1);
    cells[static_cast<std::size_t>(column)] = std::string(text);
}

std::string cellOf(const std::vector<std::string>& cells, int column) {
    return inside(column, cells.size()) ? cells[static_cast<std::size_t>(column)] : "";
}

}  // namespace

void FakeControls::reset(const WindowDefinition& definition) {
    std::lock_guard lock(mu_);
    states_.clear();
    // Writes still queued belong to the former window; applied later, they could hit a reused id
    // or throw for a missing one.
    queue_.clear();
    names_.clear();
    tab_ = 0;
    for (const ControlDef& c : definition.controls) {
        ControlState& s = states_[c.id];
        s.caption = std::string(c.caption);
        if (c.kind == ControlKind::ProgressBar) s.progress = c.rangeMin;
        // Parents are positions in items, as treeAddItem shows, so the definition's order has to
        // be kept.
        if (c.kind == ControlKind::Tree)
            for (const TreeItemDef& item : definition.treeItems)
                s.items.push_back({std::string(item.text), item.parent});
        // The first tab control wins; 0 stands for none found yet.
        if (c.kind == ControlKind::Tab && tab_ == 0) tab_ = c.id;
        s.isCheckBox = c.kind == ControlKind::CheckBox;
        // emplace keeps the first id when a name occurs twice.
        names_.emplace(std::string(c.name), c.id);
    }
    // The window gets a state of its own, so caption and setCaption work on its title; it has no
    // entry in names_.
    states_[definition.window.id].caption = std::string(definition.window.title);
}

ControlId FakeControls::idOf(std::string_view name) const {
    std::lock_guard lock(mu_);
    auto it = names_.find(name);
    if (it == names_.end()) throw std::invalid_argument("no control named " + std::string(name));
    return it->second;
}

ControlId FakeControls::tabControl() const {
    std::lock_guard lock(mu_);
    if (tab_ == 0) throw std::logic_error("the window has no tab control");
    return tab_;
}

ControlState FakeControls::state(ControlId id) const {
    return read(id, [](const ControlState& s) { return s; });
}

bool FakeControls::ignoresInput(ControlId id) const {
    std::lock_guard lock(mu_);
    applyQueuedLocked();
    auto it = states_.find(id);
    // Looks up with find instead of stateLocked, so an unknown id answers false and does not
    // throw.
    return it != states_.end() && it->second.disabled;
}

void FakeControls::applyQueued() {
    std::lock_guard lock(mu_);
    applyQueuedLocked();
}

void FakeControls::choosePage(int page) {
    // tabControl has locked and unlocked mu_ before write locks it again; holding the lock across
    // both would deadlock.
    write(tabControl(), [page](ControlState& s) { s.selectedPage = page; });
}

void FakeControls::write(ControlId id, Change change) {
    std::lock_guard lock(mu_);
    ControlState& target = stateLocked(id);  // an unknown control fails on the writer's own thread
    if (!ui_.current()) {
        queue_.push_back({id, std::move(change)});
        return;
    }
    // Older queued writes go first, or they would later overwrite this newer one. The reference in
    // target survives, since draining adds and removes no map entries.
    applyQueuedLocked();
    change(target);
}

void FakeControls::applyQueuedLocked() const {
    // Applied under the lock, so two threads that read at once cannot apply the queue out of order.
    for (Write& w : queue_) w.change(stateLocked(w.control));
    queue_.clear();
}

ControlState& FakeControls::stateLocked(ControlId id) const {
    // find, not operator[], which would quietly create a control for a wrong id.
    auto it = states_.find(id);
    if (it == states_.end()) throw std::out_of_range("no such control");
    return it->second;
}

// ---- captions, states, pages, progress

std::string FakeControls::caption(ControlId c) {
    return read(c, [](const ControlState& s) { return s.caption; });
}

void FakeControls::setCaption(ControlId c, std::string_view text) {
    // The closure owns a copy of the text, because a queued one may run after the caller's buffer
    // is gone. The other setters that take text do the same.
    write(c, [text = std::string(text)](ControlState& s) {
        s.caption = text;
        s.captionWrites.push_back(text);
    });
}

void FakeControls::setDisabled(ControlId c, bool disabled) {
    write(c, [disabled](ControlState& s) { s.disabled = disabled; });
}

int FakeControls::selectedPage(ControlId tab) {
    return read(tab, [](const ControlState& s) { return s.selectedPage; });
}

void FakeControls::setProgress(ControlId bar, int position) {
    write(bar, [position](ControlState& s) {
        // A position of 130 is kept as 100, and progressSteps records the limited value, not the
        // one asked for.
        s.progress = std::clamp(position, 0, 100);
        s.progressSteps.push_back(s.progress);
    });
}

void FakeControls::listBoxAdd(ControlId list, std::string_view text) {
    write(list, [text = std::string(text)](ControlState& s) { s.lines.push_back(text); });
}

// ---- report list

void FakeControls::reportAddColumn(ControlId list, std::string_view title, int width) {
    write(list,
          [title = std::string(title), width](ControlState& s) { s.columns.emplace_back(title, width); });
}

int FakeControls::reportRowCount(ControlId list) {
    return read(list, [](const ControlState& s) { return static_cast<int>(s.rows.size()); });
}

int FakeControls::reportInsertRow(ControlId list, std::string_view firstCell) {
    // Goes through read because the index must be known now, even on a worker. With a queued
    // reportDeleteAllRows, the rows are cleared first and the new row gets index 0. Capturing by
    // reference is fine here, as read runs the closure before it returns.
    return read(list, [&](ControlState& s) {
        s.rows.push_back({{std::string(firstCell)}, 0});
        return static_cast<int>(s.rows.size()) - 1;
    });
}

void FakeControls::reportSetCell(ControlId list, int row, int column, std::string_view text) {
    write(list, [row, column, text = std::string(text)](ControlState& s) {
        // Tested when the change is applied, not when it was asked for, so a cell for a row
        // deleted in between is dropped.
        if (inside(row, s.rows.size()) && column >= 0)
            setCell(s.rows[static_cast<std::size_t>(row)].cells, column, text);
    });
}

int FakeControls::reportCheckState(ControlId list, int row) {
    return read(list, [&](const ControlState& s) {
        // A missing row reads as 0, the same as a row whose check was never set.
        return inside(row, s.rows.size()) ? s.rows[static_cast<std::size_t>(row)].check : 0;
    });
}

void FakeControls::reportSetCheckState(ControlId list, int row, int check) {
    write(list, [row, check](ControlState& s) {
        if (inside(row, s.rows.size())) s.rows[static_cast<std::size_t>(row)].check = check;
    });
}

void FakeControls::reportDeleteAllRows(ControlId list) {
    write(list, [](ControlState& s) { s.rows.clear(); });
}

// ---- tree

TreeItem FakeControls::treeAddItem(ControlId tree, TreeItem parent, std::string_view text) {
    return read(tree, [&](ControlState& s) {
        // A parent that does not exist adds nothing and gives kNoTreeItem back; kNoTreeItem as the
        // parent is accepted.
        if (parent != kNoTreeItem && !inside(parent, s.items.size())) return kNoTreeItem;
        s.items.push_back({std::string(text), parent});
        // The position serves as the item's handle. It stays valid until reset, since items are
        // only appended.
        return static_cast<TreeItem>(s.items.size()) - 1;
    });
}

std::vector<TreeLine> FakeControls::treeLines(ControlId tree) {
    return read(tree, [](const ControlState& s) { return treeLinesOf(s.items); });
}

// ---- grid

int FakeControls::gridRowCount(ControlId grid) {
    return read(grid, [](const ControlState& s) { return static_cast<int>(s.grid.size()); });
}

void FakeControls::setGridRowCount(ControlId grid, int rows) {
    write(grid, [rows](ControlState& s) {
        s.grid.resize(static_cast<std::size_t>(std::max(rows, 0)));
        // Going from five rows to three with row 4 current moves it to row 2; with no rows left it
        // becomes -1, the initial value.
        if (s.currentRow >= rows) s.currentRow = rows - 1;
    });
}

std::string FakeControls::gridCell(ControlId grid, int row, int column) {
    return read(grid, [&](const ControlState& s) -> std::string {
        if (!inside(row, s.grid.size())) return {};
        return cellOf(s.grid[static_cast<std::size_t>(row)], column);
    });
}

void FakeControls::setGridCell(ControlId grid, int row, int column, std::string_view text) {
    write(grid, [row, column, text = std::string(text)](ControlState& s) {
        if (inside(row, s.grid.size()) && column >= 0)
            setCell(s.grid[static_cast<std::size_t>(row)], column, text);
    });
}

void FakeControls::setGridCurrentCell(ControlId grid, int row, int column) {
    write(grid, [row, column](ControlState& s) {
        // A row outside the grid leaves the current cell where it was.
        if (!inside(row, s.grid.size())) return;
        s.currentRow = row;
        s.currentColumn = column;
    });
}

int FakeControls::gridCurrentRow(ControlId grid) {
    return read(grid, [](const ControlState& s) { return s.currentRow; });
}

bool FakeControls::checked(ControlId box) {
    return read(box, [](const ControlState& s) { return s.checked; });
}

void FakeControls::setChecked(ControlId box, bool on) {
    write(box, [on](ControlState& s) { s.checked = on; });
}

void FakeControls::userClicked(ControlId id) {
    std::lock_guard lock(mu_);
    applyQueuedLocked();
    ControlState& s = stateLocked(id);
    // The queue was drained above, so a worker's earlier setChecked or setDisabled counts before
    // the click.
    if (s.isCheckBox && !s.disabled) s.checked = !s.checked;
}

}  // namespace xl::fake
