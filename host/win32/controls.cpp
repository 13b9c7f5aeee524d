// The control operations of the routines. Each runs on the user-interface thread: a read through onUi (the
// caller waits for the value), a write through onUiLater (a worker's write is queued and the worker goes on).
// A control that is missing or of another kind makes the call do nothing.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>

#include "host/win32/text.h"
#include "host/win32/ui_host.h"

namespace xl::win32 {

namespace {

// The states whose queued writes replace each other (onUiLatest).
constexpr std::uint32_t kPositionState = 1;
constexpr std::uint32_t kCurrentRowState = 2;

// Rows a grid gains or loses in one step of a write: a few milliseconds' work.
constexpr int kRowsPerStep = 500;

std::string windowText(HWND hwnd) {
    // The length leaves out the terminating NUL and may be larger than the real text, so the
    // buffer gets one more place and is then cut to what was copied.
    int length = ::GetWindowTextLengthW(hwnd);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    int copied = ::GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return narrow(text);
}

int itemCount(HWND list) {
    return static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

// A list view has no message that counts its columns, so its header control is asked; without a
// header the count is 0.
int columnCount(HWND list) {
    auto header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    return header == nullptr ? 0 : static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
}

// Column 0 is the row's own text and exists even before a column is added. With three columns, 0
// to 2 pass. A null list is refused here, which lets gridCell hand over its window unchecked.
bool cellExists(HWND list, int row, int column) {
    return list != nullptr && row >= 0 && row < itemCount(list) && column >= 0 &&
           (column == 0 || column < columnCount(list));
}

std::string cellText(HWND list, int row, int column) {
    if (!cellExists(list, row, column)) return {};
    // The list view copies at most the buffer's size; grow until the text fits.
    for (int size = 256; size <= (1 << 20); size *= 4) {
        // The sizes run 256, 1024, 4096 and so on up to 1048576, seven tries at most.
        std::wstring buffer(static_cast<std::size_t>(size), L'\0');
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = buffer.data();
        item.cchTextMax = size;
        int n = static_cast<int>(::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                                reinterpret_cast<LPARAM>(&item)));
        // A text that just fits and one that was cut both give size - 1 characters, so 255
        // characters in the buffer of 256 are read again with 1024.
        if (n < size - 1)
            return narrow(std::wstring_view(buffer.data(), static_cast<std::size_t>(std::max(n, 0))));
    }
    // A text that fills even the largest buffer comes back empty, not cut short.
    return {};
}

void setCellText(HWND list, int row, int column, std::string_view text) {
    // Checked when the write runs: a queued text for a row deleted in the meantime is dropped.
    if (!cellExists(list, row, column)) return;
    std::wstring wide = widen(text);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = wide.data();
    ::SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Adds the row after the last one and returns its index, or -1 when the list refuses it.
int appendRow(HWND list, std::string_view firstCell) {
    std::wstring wide = widen(firstCell);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = itemCount(list);
    item.pszText = wide.data();
    return static_cast<int>(::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

// Only the bits in `mask` change, whatever else the row's state holds; a row of -1 means every
// row.
void setItemState(HWND list, int row, UINT mask, UINT state) {
    LVITEMW item{};
    item.stateMask = mask;
    item.state = state;
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

std::string UiHost::caption(ControlId control) {
    return onUi([&]() -> std::string {
        // Capturing by reference is sound here because the caller waits until the value is there.
        // The queued writes below capture copies instead.
        HWND h = hwndOf(control);
        return h == nullptr ? std::string() : windowText(h);
    });
}

void UiHost::setCaption(ControlId control, std::string_view text) {
    captionLater(control, text);
}

void UiHost::setDisabled(ControlId control, bool disabled) {
    onUiLater([this, control, disabled] {
        // The window is looked up when the write runs, not when it is queued, so no stale handle
        // is kept in the queue.
        if (HWND h = hwndOf(control)) ::EnableWindow(h, disabled ? FALSE : TRUE);
    });
}

int UiHost::selectedPage(ControlId tab) {
    return onUi([&] {
        HWND h = hwndOf(tab, ControlKind::Tab);
        // -1 stands for a missing tab control as well as for one with no page selected.
        return h == nullptr ? -1 : static_cast<int>(::SendMessageW(h, TCM_GETCURSEL, 0, 0));
    });
}

void UiHost::setProgress(ControlId bar, int position) {
    onUiLatest(bar, kPositionState, [this, bar, position] {
        HWND h = hwndOf(bar, ControlKind::ProgressBar);
        if (h == nullptr) return;
        int lo = static_cast<int>(::SendMessageW(h, PBM_GETRANGE, TRUE, 0));
        // The upper limit is taken as at least the lower one, since std::clamp is undefined when
        // they are reversed. In a range of 0 to 100, 130 is set as 100 and -5 as 0.
        int hi = static_cast<int>(::SendMessageW(h, PBM_GETRANGE, FALSE, 0));
        ::SendMessageW(h, PBM_SETPOS, static_cast<WPARAM>(std::clamp(position, lo, std::max(lo, hi))), 0);
    });
}

void UiHost::listBoxAdd(ControlId list, std::string_view text) {
    // The text is copied into the closure: the caller's view may point to nothing by the time a
    // queued write runs.
    onUiLater([this, list, text = std::string(text)] {
        if (HWND h = hwndOf(list, ControlKind::ListBox)) {
            deferPaint(h);
            ::SendMessageW(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(text).c_str()));
        }
    });
}

void UiHost::reportAddColumn(ControlId list, std::string_view title, int width) {
    onUiLater([this, list, title = std::string(title), width] {
        HWND h = hwndOf(list, ControlKind::ReportList);
        if (h == nullptr) return;
        std::wstring wide = widen(title);
        // The count before the insertion is the new column's index, so columns line up from the
        // left in the order they are added. The same number as sub-item ties the column to the
        // cells written under it.
        int index = columnCount(h);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = wide.data();
        column.cx = std::max(scale_(width), 0);
        column.iSubItem = index;
        ::SendMessageW(h, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
    });
}

int UiHost::reportRowCount(ControlId list) {
    return onUi([&] {
        HWND h = hwndOf(list, ControlKind::ReportList);
        return h == nullptr ? 0 : itemCount(h);
    });
}

int UiHost::reportInsertRow(ControlId list, std::string_view firstCell) {
    // Waits, unlike the other writes to the list, because the caller needs the new row's index to
    // fill its cells. A missing list gives -1, the same as a failed insertion.
    return onUi([&] {
        HWND h = hwndOf(list, ControlKind::ReportList);
        if (h == nullptr) return -1;
        deferPaint(h);
        return appendRow(h, firstCell);
    });
}

void UiHost::reportSetCell(ControlId list, int row, int column, std::string_view text) {
    cellLater(list, ControlKind::ReportList, row, column, text);
}

int UiHost::reportCheckState(ControlId list, int row) {
    return onUi([&] {
        HWND h = hwndOf(list, ControlKind::ReportList);
        // A row that does not exist reads as unchecked.
        if (h == nullptr || row < 0 || row >= itemCount(h)) return 0;
        // The state image's number sits in bits 12 to 15 of the state: a checked row gives 0x2000,
        // an unchecked one 0x1000.
        auto state = static_cast<UINT>(
            ::SendMessageW(h, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK));
        // State image 1 is the empty box, 2 the checked one.
        return (state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2) ? 1 : 0;
    });
}

void UiHost::reportSetCheckState(ControlId list, int row, int state) {
    onUiLater([this, list, row, state] {
        HWND h = hwndOf(list, ControlKind::ReportList);
        if (h == nullptr || row < 0 || row >= itemCount(h)) return;
        // Unchecked is image 1, not 0: 0 would mean no state image, and the row would lose its
        // box.
        setItemState(h, row, LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(state != 0 ? 2 : 1));
    });
}

void UiHost::reportDeleteAllRows(ControlId list) {
    onUiLater([this, list] {
        if (HWND h = hwndOf(list, ControlKind::ReportList)) ::SendMessageW(h, LVM_DELETEALLITEMS, 0, 0);
    });
}

TreeItem UiHost::treeAddItem(ControlId tree, TreeItem parent, std::string_view text) {
    return onUi([&] {
        HWND h = hwndOf(tree, ControlKind::Tree);
        auto items = trees_.find(tree);
        if (h == nullptr || items == trees_.end()) return kNoTreeItem;
        std::vector<HTREEITEM>& handles = items->second;
        // A parent is a position in this tree's handle list and must hold a real handle.
        // kNoTreeItem is let through, as the mark for an item without a parent.
        if (parent != kNoTreeItem && (parent < 0 || parent >= static_cast<int>(handles.size()) ||
                                      handles[static_cast<std::size_t>(parent)] == nullptr))
            return kNoTreeItem;
        deferPaint(h);
        addTreeItem(h, handles, parent, text);
        // The new item is identified by its place at the end of the list: with three handles there
        // before, it is 3. That holds only while handles are appended and never taken out or
        // moved.
        return handles.back() == nullptr ? kNoTreeItem : static_cast<TreeItem>(handles.size()) - 1;
    });
}

// Reads the items from the control itself, not from trees_, so the result follows the order on
// screen and carries each item's depth, 0 for the top level.
std::vector<TreeLine> UiHost::treeLines(ControlId tree) {
    return onUi([&] {
        std::vector<TreeLine> lines;
        HWND h = hwndOf(tree, ControlKind::Tree);
        if (h == nullptr) return lines;
        const auto next = [h](HTREEITEM item, UINT how) {
            return reinterpret_cast<HTREEITEM>(
                ::SendMessageW(h, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
        };
        // Depth first, as the tree shows its items: down to the first child, else on to the next sibling of
        // the nearest item on the way back up that has one.
        HTREEITEM item = next(nullptr, TVGN_ROOT);
        int depth = 0;
        while (item != nullptr) {
            // Room for 1023 characters and the NUL; a longer text is cut. Zeroed for each item, so
            // a failed read gives an empty line and not the previous item's text.
            wchar_t text[1024]{};
            TVITEMW read{};
            read.mask = TVIF_TEXT;
            read.hItem = item;
            read.pszText = text;
            read.cchTextMax = static_cast<int>(std::size(text));
            ::SendMessageW(h, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read));
            lines.push_back({depth, narrow(text)});
            if (HTREEITEM child = next(item, TVGN_CHILD)) {
                item = child;
                ++depth;
                continue;
            }
            // For A with children B and C, followed by D, the lines are A 0, B 1, C 1, D 0: C has
            // no sibling, so the climb goes to A, lowers the depth to 0 and finds D. Climbing past
            // the top level leaves item null, which ends both loops.
            while (item != nullptr) {
                if (HTREEITEM sibling = next(item, TVGN_NEXT)) {
                    item = sibling;
                    break;
                }
                item = next(item, TVGN_PARENT);
                --depth;
            }
        }
        return lines;
    });
}

int UiHost::gridRowCount(ControlId grid) {
    return onUi([&] {
        HWND h = hwndOf(grid, ControlKind::Grid);
        return h == nullptr ? 0 : itemCount(h);
    });
}

void UiHost::setGridRowCount(ControlId grid, int rows) {
    // A negative count empties the grid.
    rows = std::max(rows, 0);
    // Rows are made or removed a slice at a time: twenty thousand of them take the list a second or more.
    bool sized = false;
    // Each run of the closure is one step, and true says that nothing is left to do. From 0 to
    // 1200 rows it adds 500, 500 and 200. `mutable` lets `sized` carry over, so the room is
    // reserved in the first step only.
    stepsLater([this, grid, rows, sized]() mutable {
        HWND h = hwndOf(grid, ControlKind::Grid);
        if (h == nullptr) return true;
        deferPaint(h);
        if (!sized) {
            ::SendMessageW(h, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), 0);  // room for the rows
            sized = true;
        }
        // Counted afresh in each step, since other writes may have changed the grid between two of
        // them.
        int n = itemCount(h);
        // Removed from the end, so the rows that stay keep their indexes.
        for (int k = 0; k < kRowsPerStep && n > rows; ++k, --n)
            ::SendMessageW(h, LVM_DELETEITEM, static_cast<WPARAM>(n - 1), 0);
        // A refused row ends the whole job; otherwise the count would never be reached and the
        // steps would go on without end.
        for (int k = 0; k < kRowsPerStep && n < rows; ++k, ++n)
            if (appendRow(h, "") < 0) return true;
        return n == rows;
    });
}

std::string UiHost::gridCell(ControlId grid, int row, int column) {
    return onUi([&] { return cellText(hwndOf(grid, ControlKind::Grid), row, column); });
}

void UiHost::setGridCell(ControlId grid, int row, int column, std::string_view text) {
    cellLater(grid, ControlKind::Grid, row, column, text);
}

void UiHost::setGridCurrentCell(ControlId grid, int row, int) {
    // Rows are the grid's unit of selection: the current cell shows as the selected, focused row. Selecting
    // a row costs milliseconds under Wine: a worker stepping through rows sets only the last one it reached.
    onUiLatest(grid, kCurrentRowState, [this, grid, row] {
        HWND h = hwndOf(grid, ControlKind::Grid);
        // A row outside the grid leaves the present selection as it is.
        if (h == nullptr || row < 0 || row >= itemCount(h)) return;
        deferPaint(h);
        // Row -1 addresses all rows: the old selection is cleared first, so that only the new row
        // is left selected.
        setItemState(h, -1, LVIS_SELECTED | LVIS_FOCUSED, 0);
        setItemState(h, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ::SendMessageW(h, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    });
}

int UiHost::gridCurrentRow(ControlId grid) {
    return onUi([&] {
        HWND h = hwndOf(grid, ControlKind::Grid);
        // Starting from -1 searches from the first row on, that one included; the answer is -1
        // when no row is selected.
        return h == nullptr ? -1
                            : static_cast<int>(
                                  ::SendMessageW(h, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    });
}

// A worker's cell writes gather in the list's batch in the queue: a later text for a cell replaces the
// waiting one, and ten thousand rows written meanwhile are one entry.
void UiHost::cellLater(ControlId list, ControlKind kind, int row, int column, std::string_view text) {
    // Shared by both paths, the direct write and the queued one. It takes the list and cell as
    // parameters, so it can serve any cell of the batch.
    auto apply = [this, kind](ControlId id, int r, int c, const std::string& cell) {
        HWND h = hwndOf(id, kind);
        if (h == nullptr) return;
        deferPaint(h);
        setCellText(h, r, c, cell);
    };
    if (onUiThread()) {
        // Writes already waiting go first: an older text for this cell, applied later, would
        // otherwise overwrite the new one.
        applyQueuedWrites();
        apply(list, row, column, std::string(text));
        return;
    }
    HWND w = main_.load();
    if (w == nullptr) return;
    // A message is posted only when pushCell asks for it, not for every cell. If posting fails,
    // woken() tells the queue, since no message will arrive for these writes.
    if (writes_.pushCell(list, row, column, text, apply) && !::PostMessageW(w, kApplyWritesMessage, 0, 0))
        writes_.woken();
}

bool UiHost::checked(ControlId box) {
    return onUi([&] {
        HWND h = hwndOf(box, ControlKind::CheckBox);
        // The third, undetermined state of a box counts as not checked.
        return h != nullptr && ::SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
    });
}

void UiHost::setChecked(ControlId box, bool on) {
    onUiLater([this, box, on] {
        // BM_SETCHECK sends no click notification, so a box set from here is not taken for one the
        // user clicked.
        if (HWND h = hwndOf(box, ControlKind::CheckBox))
            ::SendMessageW(h, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    });
}

}  // namespace xl::win32
