// windows.h first: commctrl.h needs its types.
#include <windows.h>

#include <commctrl.h>

#include <vector>

#include "commands.h"
#include "text.h"

namespace xldriver {
namespace {

// listbox <id>: the lines of a plain list box. LB_GETTEXT is below WM_USER, so Wine copies the text across
// processes itself: the buffer is our own.
void listBox(Target& target, const Args& args, Reply& reply) {
    HWND h = target.control(idArg(args, 0));
    auto count = target.send(h, LB_GETCOUNT, 0, 0);
    if (count == LB_ERR) throw Failure("LB_GETCOUNT failed: not a list box?");
    std::vector<std::string> lines;
    for (LRESULT i = 0; i < count; ++i) {
        auto length = target.send(h, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length == LB_ERR) throw Failure("LB_GETTEXTLEN failed for line " + std::to_string(i));
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        auto copied =
            target.send(h, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        if (copied == LB_ERR) throw Failure("LB_GETTEXT failed for line " + std::to_string(i));
        text.resize(static_cast<std::size_t>(copied));
        lines.push_back(narrow(text));
    }
    reply.addRaw("lines", jsonArray(lines));
}

constexpr std::size_t kCellChars = 1024;

// One LVITEMW followed by its text buffer in the list's process.
std::string cellText(Target& target, HWND list, RemoteMemory& remote, int row, int column) {
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = static_cast<wchar_t*>(remote.at(sizeof(LVITEMW)));
    item.cchTextMax = kCellChars;
    remote.write(0, &item, sizeof item);
    auto length = static_cast<std::size_t>(
        target.send(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote.at())));
    if (length > kCellChars) length = kCellChars;
    std::wstring text(length, L'\0');
    if (length) remote.read(sizeof(LVITEMW), text.data(), length * sizeof(wchar_t));
    return narrow(text);
}

std::vector<std::string> columnTitles(Target& target, HWND list, RemoteMemory& remote) {
    std::vector<std::string> titles;
    HWND header = reinterpret_cast<HWND>(target.send(list, LVM_GETHEADER, 0, 0));
    auto count = header ? static_cast<int>(target.send(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    for (int c = 0; c < count; ++c) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT;
        column.pszText = static_cast<wchar_t*>(remote.at(sizeof(LVITEMW)));
        column.cchTextMax = kCellChars;
        remote.write(0, &column, sizeof column);
        wchar_t zero = 0;
        remote.write(sizeof(LVITEMW), &zero, sizeof zero);
        if (!target.send(list, LVM_GETCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(remote.at())))
            throw Failure("LVM_GETCOLUMNW failed for column " + std::to_string(c));
        std::wstring text(kCellChars, L'\0');
        remote.read(sizeof(LVITEMW), text.data(), kCellChars * sizeof(wchar_t));
        text.resize(wcsnlen(text.c_str(), kCellChars));
        titles.push_back(narrow(text));
    }
    return titles;
}

int checkState(Target& target, HWND list, int row) {
    auto state =
        static_cast<UINT>(target.send(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK));
    return (state >> 12) == 2 ? 1 : 0;  // state image 1: unchecked, 2: checked
}

// report <id>: a report list's (or the grid's) column titles, every row's cells, every row's check state and
// the selected and focused rows (-1: none).
void report(Target& target, const Args& args, Reply& reply) {
    HWND list = target.control(idArg(args, 0));
    if (className(list) != WC_LISTVIEWA) throw Failure("not a report list: " + className(list));
    RemoteMemory remote(list, sizeof(LVITEMW) + kCellChars * sizeof(wchar_t));
    std::vector<std::string> titles = columnTitles(target, list, remote);
    auto rows = static_cast<int>(target.send(list, LVM_GETITEMCOUNT, 0, 0));
    int columns = titles.empty() ? 1 : static_cast<int>(titles.size());
    std::string rowsJson = "[", checkedJson = "[";
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> cells;
        for (int c = 0; c < columns; ++c) cells.push_back(cellText(target, list, remote, r, c));
        if (r) rowsJson += ',', checkedJson += ',';
        rowsJson += jsonArray(cells);
        checkedJson += checkState(target, list, r) ? "true" : "false";
    }
    reply.addRaw("columns", jsonArray(titles))
        .addRaw("rows", rowsJson + "]")
        .addRaw("checked", checkedJson + "]");
    // The current row as the user sees it: selected (highlighted), and the one with the focus.
    auto next = [&](UINT flags) {
        return static_cast<std::int64_t>(
            target.send(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(flags, 0)));
    };
    reply.add("selected", next(LVNI_SELECTED)).add("focused", next(LVNI_FOCUSED));
}

// report_count <id>: the row count alone, cheap enough to poll.
void reportCount(Target& target, const Args& args, Reply& reply) {
    HWND list = target.control(idArg(args, 0));
    reply.add("rows", static_cast<std::int64_t>(target.send(list, LVM_GETITEMCOUNT, 0, 0)));
}

// report_check <id> <row> <0|1>: sets a row's check box as a user's click would (the list notifies its
// parent).
void reportCheck(Target& target, const Args& args, Reply& reply) {
    HWND list = target.control(idArg(args, 0));
    auto row = static_cast<int>(args.number(1));
    bool checked = args.number(2) != 0;
    RemoteMemory remote(list, sizeof(LVITEMW));
    LVITEMW item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
    remote.write(0, &item, sizeof item);
    if (!target.send(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote.at())))
        throw Failure("LVM_SETITEMSTATE failed for row " + std::to_string(row));
    reply.add("checked", checkState(target, list, row) != 0);
}

// progress <id>: position and range of a progress bar.
void progress(Target& target, const Args& args, Reply& reply) {
    HWND bar = target.control(idArg(args, 0));
    reply.add("position", static_cast<std::int64_t>(target.send(bar, PBM_GETPOS, 0, 0)))
        .add("min", static_cast<std::int64_t>(target.send(bar, PBM_GETRANGE, TRUE, 0)))
        .add("max", static_cast<std::int64_t>(target.send(bar, PBM_GETRANGE, FALSE, 0)));
}

}  // namespace

void addListCommands(CommandTable& table) {
    table["listbox"] = listBox;
    table["report"] = report;
    table["report_count"] = reportCount;
    table["report_check"] = reportCheck;
    table["progress"] = progress;
}

}  // namespace xldriver
