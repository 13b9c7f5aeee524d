/*
 * Stands in for the window in a program that has none: it stores by control id what routines write
 * to captions, lists, grids and trees, and gives it back when they or the caller read it. mu_
 * guards that state, and readers get copies, so they can go on using a result while another thread
 * writes. Changes that show progress are stored under the lock and passed to the progress sink
 * after it is released. Questions to a person are answered at once, and message boxes are kept
 * with their answers.
 */
#include "console/model.h"

#include "app/tree_lines.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace xl::console {

namespace {

// Refuses negative indexes before the cast, since -1 would become a huge unsigned number.
bool inside(int index, std::size_t size) {
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

}  // namespace

// Gives the id of the button that Enter would press in a Windows message box of this style. For
// 0x104 the low digit 4 selects Yes and No, and the 1 above it the second button, so the answer is
// 7, No.
int defaultButton(std::uint32_t style) {
    static constexpr int kOk[] = {1};
    static constexpr int kOkCancel[] = {1, 2};
    static constexpr int kAbortRetryIgnore[] = {3, 4, 5};
    static constexpr int kYesNoCancel[] = {6, 7, 2};
    static constexpr int kYesNo[] = {6, 7};
    static constexpr int kRetryCancel[] = {4, 2};
    static constexpr int kCancelTryContinue[] = {2, 10, 11};
    // Indexed by the style's low four bits, so the order must follow the MB_ constants from MB_OK
    // (0) to MB_CANCELTRYCONTINUE (6).
    static constexpr std::span<const int> kButtons[] = {kOk,    kOkCancel,    kAbortRetryIgnore, kYesNoCancel,
                                                        kYesNo, kRetryCancel, kCancelTryContinue};
    const std::uint32_t type = style & 0xF;
    // A type beyond the table is treated as a box with a lone OK button.
    const std::span<const int> buttons = type < std::size(kButtons) ? kButtons[type] : kButtons[0];
    // MB_DEFBUTTON2 is 0x100, MB_DEFBUTTON3 0x200, MB_DEFBUTTON4 0x300; a default beyond the buttons shown
    // falls back to the first, as Windows does.
    const std::size_t chosen = (style >> 8) & 0xF;
    return chosen < buttons.size() ? buttons[chosen] : buttons[0];
}

// Gives each control its starting state, so a routine that reads before it writes finds what the
// window would show at first. No lock is taken: no other thread can know the object yet.
ConsoleModel::ConsoleModel(const WindowDefinition& definition) {
    for (const ControlDef& c : definition.controls) {
        State& s = controls_[c.id];
        s.caption = std::string(c.caption);
        // A bar whose range does not start at 0 must begin at its own minimum.
        if (c.kind == ControlKind::ProgressBar) s.progress = c.rangeMin;
        if (c.kind == ControlKind::Tree)
            for (const TreeItemDef& item : definition.treeItems)
                s.items.push_back({std::string(item.text), item.parent});
    }
    // The window's title is kept like a control's caption, under the window's own id.
    controls_[definition.window.id].caption = std::string(definition.window.title);
}

// Creates the entry on first use, so writing to an id the definition lacks still works. The caller
// must hold mu_.
ConsoleModel::State& ConsoleModel::at(ControlId control) {
    return controls_[control];
}

// Never creates an entry, so reading an unknown id leaves no trace and each reader picks its own
// default. The caller must hold mu_ for as long as it uses the pointer.
const ConsoleModel::State* ConsoleModel::find(ControlId control) const {
    const auto it = controls_.find(control);
    return it == controls_.end() ? nullptr : &it->second;
}

void ConsoleModel::selectPage(ControlId tab, int page) {
    std::lock_guard lock(mu_);
    at(tab).page = page;
}

// messageBox calls this to note at which step a message appeared.
void ConsoleModel::setStepCounter(std::function<int()> counter) {
    std::lock_guard lock(mu_);
    step_ = std::move(counter);
}

// The sink is not owned and must outlive its use here; null turns the reports off. Callers of the
// sink copy the pointer to a local first, so the test and the call use the same one.
void ConsoleModel::setProgressSink(ProgressSink* sink) {
    progress_ = sink;
}

std::vector<std::string> ConsoleModel::listLines(ControlId list) const {
    std::lock_guard lock(mu_);
    const State* s = find(list);
    return s ? s->lines : std::vector<std::string>{};
}

std::vector<ConsoleModel::Row> ConsoleModel::reportRows(ControlId list) const {
    std::lock_guard lock(mu_);
    const State* s = find(list);
    return s ? s->rows : std::vector<Row>{};
}

std::vector<std::vector<std::string>> ConsoleModel::gridRows(ControlId grid) const {
    std::lock_guard lock(mu_);
    const State* s = find(grid);
    return s ? s->grid : std::vector<std::vector<std::string>>{};
}

std::vector<MessageRecord> ConsoleModel::messages() const {
    std::lock_guard lock(mu_);
    return messages_;
}

std::vector<FaultRecord> ConsoleModel::faults() const {
    std::lock_guard lock(mu_);
    return faults_;
}

bool ConsoleModel::showStartWindow(const WindowDefinition&, EventSink&) {
    // The console program runs its routines itself; nobody asks it for a window.
    return false;
}

// Holds one function only: a second registration replaces the first.
void ConsoleModel::registerRelease(std::function<void()> release) {
    std::lock_guard lock(mu_);
    release_ = std::move(release);
}

// Does not end the process itself: it runs the registered release and returns, and the exit code
// is not used.
void ConsoleModel::endProcess(int) {
    std::function<void()> release;
    {
        std::lock_guard lock(mu_);
        // Taking the function out under the lock means it runs once, even if two threads arrive
        // together. It is called after the lock is released, so it may use the model itself.
        release = std::exchange(release_, nullptr);
    }
    if (release) release();
}

// Being noexcept, it would end the program if an exception left it, so failures to lock or
// allocate are caught here. The place is printed with an explicit length because a string_view
// need not end in a zero.
void ConsoleModel::reportFault(std::string_view place, std::string_view reason) noexcept {
    try {
        std::lock_guard lock(mu_);
        faults_.push_back({std::string(place), std::string(reason)});
    } catch (const std::exception& e) {
        // Out of memory while recording a fault: the one place left to say so is the error stream.
        std::fprintf(stderr, "fault at %.*s not recorded: %s\n", static_cast<int>(place.size()), place.data(),
                     e.what());
    }
}

std::string ConsoleModel::caption(ControlId control) {
    std::lock_guard lock(mu_);
    const State* s = find(control);
    return s ? s->caption : std::string{};
}

void ConsoleModel::setCaption(ControlId control, std::string_view text) {
    {
        std::lock_guard lock(mu_);
        at(control).caption = std::string(text);
    }
    // Called without the lock, so a sink that reads the model does not block on it.
    if (ProgressSink* sink = progress_) sink->captionSet(control, std::string(text));
}

void ConsoleModel::setDisabled(ControlId control, bool disabled) {
    std::lock_guard lock(mu_);
    at(control).disabled = disabled;
}

// -1 means the control is unknown.
int ConsoleModel::selectedPage(ControlId tab) {
    std::lock_guard lock(mu_);
    const State* s = find(tab);
    return s ? s->page : -1;
}

void ConsoleModel::setProgress(ControlId bar, int position) {
    {
        std::lock_guard lock(mu_);
        at(bar).progress = position;
    }
    if (ProgressSink* sink = progress_) sink->progressSet(bar, position);
}

void ConsoleModel::listBoxAdd(ControlId list, std::string_view text) {
    {
        std::lock_guard lock(mu_);
        at(list).lines.emplace_back(text);
    }
    if (ProgressSink* sink = progress_) sink->listLineAdded(list, std::string(text));
}

void ConsoleModel::reportAddColumn(ControlId, std::string_view, int) {
    // Columns only lay out what a person sees; the output names its fields itself.
}

int ConsoleModel::reportRowCount(ControlId list) {
    std::lock_guard lock(mu_);
    const State* s = find(list);
    return s ? static_cast<int>(s->rows.size()) : 0;
}

// Rows are added at the end, unchecked, and the index returned is the one the other report methods
// take. It holds until reportDeleteAllRows.
int ConsoleModel::reportInsertRow(ControlId list, std::string_view firstCell) {
    std::lock_guard lock(mu_);
    std::vector<Row>& rows = at(list).rows;
    rows.push_back({{std::string(firstCell)}, 0});
    return static_cast<int>(rows.size()) - 1;
}

void ConsoleModel::reportSetCell(ControlId list, int row, int column, std::string_view text) {
    std::lock_guard lock(mu_);
    std::vector<Row>& rows = at(list).rows;
    if (!inside(row, rows.size()) || column < 0) return;
    std::vector<std::string>& cells = rows[static_cast<std::size_t>(row)].cells;
    // A row holds only as many cells as were written: setting column 3 in a row of one cell makes
    // it four long, with columns 1 and 2 empty. A missing row is not created.
    if (static_cast<std::size_t>(column) >= cells.size()) cells.resize(static_cast<std::size_t>(column) + 1);
    cells[static_cast<std::size_t>(column)] = std::string(text);
}

int ConsoleModel::reportCheckState(ControlId list, int row) {
    std::lock_guard lock(mu_);
    const State* s = find(list);
    if (s == nullptr || !inside(row, s->rows.size())) return 0;
    return s->rows[static_cast<std::size_t>(row)].check;
}

void ConsoleModel::reportSetCheckState(ControlId list, int row, int state) {
    std::lock_guard lock(mu_);
    std::vector<Row>& rows = at(list).rows;
    // Any state other than 0 is stored as 1, so reportCheckState returns only 0 or 1.
    if (inside(row, rows.size())) rows[static_cast<std::size_t>(row)].check = state != 0 ? 1 : 0;
}

void ConsoleModel::reportDeleteAllRows(ControlId list) {
    std::lock_guard lock(mu_);
    at(list).rows.clear();
}

// The handle is the item's index, so the first item is 0. Nothing here removes items, so handles
// stay valid and a parent stands before its children.
TreeItem ConsoleModel::treeAddItem(ControlId tree, TreeItem parent, std::string_view text) {
    std::lock_guard lock(mu_);
    std::vector<TreeNode>& items = at(tree).items;
    // As the tree control does: an item under a parent that does not exist is not added.
    if (parent != kNoTreeItem && !inside(parent, items.size())) return kNoTreeItem;
    items.push_back({std::string(text), parent});
    return static_cast<TreeItem>(items.size()) - 1;
}

// The lines are worked out under the lock because treeLinesOf is given the stored items
// themselves.
std::vector<TreeLine> ConsoleModel::treeLines(ControlId tree) {
    std::lock_guard lock(mu_);
    const State* s = find(tree);
    return s == nullptr ? std::vector<TreeLine>{} : treeLinesOf(s->items);
}

int ConsoleModel::gridRowCount(ControlId grid) {
    std::lock_guard lock(mu_);
    const State* s = find(grid);
    return s ? static_cast<int>(s->grid.size()) : 0;
}

// Shrinking drops the last rows, growing adds rows without cells, and a negative count empties the
// grid.
void ConsoleModel::setGridRowCount(ControlId grid, int rows) {
    std::lock_guard lock(mu_);
    at(grid).grid.resize(static_cast<std::size_t>(std::max(rows, 0)));
}

// An unknown grid, a missing row and a cell never written all read as an empty text.
std::string ConsoleModel::gridCell(ControlId grid, int row, int column) {
    std::lock_guard lock(mu_);
    const State* s = find(grid);
    if (s == nullptr || !inside(row, s->grid.size())) return {};
    const std::vector<std::string>& cells = s->grid[static_cast<std::size_t>(row)];
    return inside(column, cells.size()) ? cells[static_cast<std::size_t>(column)] : std::string{};
}

// Widens a row as needed but never adds one, so setGridRowCount must have made room first.
void ConsoleModel::setGridCell(ControlId grid, int row, int column, std::string_view text) {
    std::lock_guard lock(mu_);
    std::vector<std::vector<std::string>>& rows = at(grid).grid;
    if (!inside(row, rows.size()) || column < 0) return;
    std::vector<std::string>& cells = rows[static_cast<std::size_t>(row)];
    if (static_cast<std::size_t>(column) >= cells.size()) cells.resize(static_cast<std::size_t>(column) + 1);
    cells[static_cast<std::size_t>(column)] = std::string(text);
}

// The row is stored even when it lies outside the grid; the sink then gets an empty first cell.
// Row count and cell are copied under the lock, so they belong to the same moment.
void ConsoleModel::setGridCurrentCell(ControlId grid, int row, int) {
    int rows = 0;
    std::string firstCell;
    {
        std::lock_guard lock(mu_);
        State& s = at(grid);
        s.currentRow = row;
        rows = static_cast<int>(s.grid.size());
        if (inside(row, s.grid.size()) && !s.grid[static_cast<std::size_t>(row)].empty())
            firstCell = s.grid[static_cast<std::size_t>(row)][0];
    }
    if (ProgressSink* sink = progress_) sink->gridRowAtHand(grid, row, rows, firstCell);
}

int ConsoleModel::gridCurrentRow(ControlId grid) {
    std::lock_guard lock(mu_);
    const State* s = find(grid);
    return s ? s->currentRow : -1;
}

// Answers at once with the default button, since nobody is there to press one, and records the
// message for messages().
int ConsoleModel::messageBox(std::string_view text, std::uint32_t style,
                             std::optional<std::string_view> title) {
    std::function<int()> step;
    {
        std::lock_guard lock(mu_);
        // Copied so that the counter, which is the caller's code, runs without the lock held.
        step = step_;
    }
    MessageRecord record{std::string(text), std::string(title.value_or("")), style, defaultButton(style),
                         step ? step() : 0};
    std::lock_guard lock(mu_);
    messages_.push_back(std::move(record));
    // Read from the stored record, because `record` has been moved from; the lock is still held,
    // so the last entry is this one.
    return messages_.back().answer;
}

// -1 stands for no choice, as nobody can pick an entry.
int ConsoleModel::popupMenu(std::span<const std::string_view>) {
    return -1;
}

// No name is ever given, so a caller has to handle the empty result.
std::optional<std::string> ConsoleModel::saveFileName(std::string_view, std::span<const FileType>) {
    return std::nullopt;
}

// An unknown box counts as not checked.
bool ConsoleModel::checked(ControlId box) {
    std::lock_guard lock(mu_);
    const State* s = find(box);
    return s != nullptr && s->checked;
}

void ConsoleModel::setChecked(ControlId box, bool on) {
    std::lock_guard lock(mu_);
    at(box).checked = on;
}

}  // namespace xl::console
