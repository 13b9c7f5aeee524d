/*
 * Turns the model's progress writes into either one console line redrawn in place or a plain log
 * line per entry. The sink calls arrive on the writing threads and take mu_, then change the
 * shared item, detail, position and percentage. startItem and draw rely on their caller holding
 * that lock. On a console, draw composes the line from that state; redirected, draw does nothing
 * and startItem or listLineAdded writes instead. end comes after the last write, since a later
 * call would draw again.
 */
#include "console/progress.h"

#include <algorithm>
#include <regex>

#include "window/definition.h"

namespace xl::console {

namespace {

// One UTF-8 sequence's length from its first byte (a stray byte counts as one).
std::size_t sequenceLength(unsigned char lead) {
    // The result is at least 1 even for a stray continuation byte, so loops that step by it always
    // end.
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Line breaks of a label's text become blanks: the progress is one line.
std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// The text cut to at most `columns`, keeping its end (a path's file name says most): "…" marks the cut.
std::string tail(const std::string& text, int columns) {
    if (displayWidth(text) <= columns) return text;
    std::size_t start = 0;
    // Drops whole sequences from the front, so the cut never lands inside a character.
    while (start < text.size() && displayWidth(std::string_view(text).substr(start)) > columns - 1)
        start += sequenceLength(static_cast<unsigned char>(text[start]));
    std::string cut = "…";
    cut.append(text, start);
    return cut;
}

}  // namespace

int displayWidth(std::string_view utf8) {
    int columns = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t n = sequenceLength(static_cast<unsigned char>(utf8[i]));
        // Two- and three-byte sequences from U+1100 on are taken as wide: the program's texts are Chinese.
        columns += n >= 3 ? 2 : 1;
        i += n;
    }
    return columns;
}

// A width below 20, zero included, is raised to 20 so that the body keeps some room beside the
// counter. write_ is called with mu_ held, so it must not call back into this object.
ProgressLine::ProgressLine(ConsoleModel& model, bool console, std::function<void(std::string_view)> write,
                           int width)
    : model_(model), console_(console), write_(std::move(write)), width_(std::max(width, 20)) {}

// row counts from 0 and the rows before it count as done: row 2 of 8 shows as "[3/8 25%]". Nothing
// is drawn when there is no current row or the grid is empty, which also keeps the division from a
// zero.
void ProgressLine::gridRowAtHand(ControlId, int row, int rows, const std::string& firstCell) {
    std::lock_guard lock(mu_);
    if (row < 0 || rows <= 0) return;
    startItem(row + 1, rows, firstCell);
    percent_ = row * 100 / rows;
    draw();
}

void ProgressLine::progressSet(ControlId, int position) {
    std::lock_guard lock(mu_);
    percent_ = std::clamp(position, 0, 100);
    draw();
}

void ProgressLine::captionSet(ControlId control, const std::string& text) {
    if (control != ctl::标签_状态) return;
    // "正在下载第3/5个\r\n已完成:…": the update in row 3 of 5 is being downloaded.
    static const std::regex kDownloading("^正在下载第([0-9]{1,6})/([0-9]{1,6})个");
    std::smatch m;
    if (std::regex_search(text, m, kDownloading)) {
        const int row = std::stoi(m[1].str());
        // Read before our lock: the model's lock is never taken under ours.
        const std::vector<ConsoleModel::Row> rows = model_.reportRows(ctl::列表框_漏洞显示);
        std::lock_guard lock(mu_);
        if (row != index_ || item_.empty()) {
            // The share counts the chosen updates only: those before this one are done.
            int chosen = 0;
            int before = 0;
            for (std::size_t r = 0; r < rows.size(); ++r) {
                if (rows[r].check != 1) continue;
                ++chosen;
                if (static_cast<int>(r) < row - 1) ++before;
            }
            // A row of 0 wraps to a huge index here, fails the bounds check and gives an empty
            // title.
            const std::size_t at = static_cast<std::size_t>(row - 1);
            std::string title = at < rows.size() && !rows[at].cells.empty() ? rows[at].cells[0] : "";
            // If the row at hand is not ticked itself, chosen can be smaller than before + 1; the
            // larger of the two keeps the position from passing the count.
            startItem(before + 1, std::max(chosen, before + 1), std::move(title));
            percent_ = chosen > 0 ? before * 100 / chosen : -1;
        }
        detail_ = oneLine(text.substr(static_cast<std::size_t>(m.length(0))));
        // The line break after the matched part has become blanks, which go here. If only blanks
        // are left, the search gives npos and the whole detail is erased.
        detail_.erase(0, detail_.find_first_not_of(' '));
        draw();
        return;
    }
    std::lock_guard lock(mu_);
    detail_ = oneLine(text);
    draw();
}

void ProgressLine::listLineAdded(ControlId, const std::string& text) {
    std::lock_guard lock(mu_);
    ++steps_;
    if (!console_) {
        std::string line = "[";
        line += std::to_string(steps_);
        line += "] ";
        line += oneLine(text);
        line += '\n';
        write_(line);
        return;
    }
    item_ = oneLine(text);
    // Zero makes draw show the running step count, as in "[4] ", in place of a position and share.
    index_ = 0;
    draw();
}

void ProgressLine::end() {
    std::lock_guard lock(mu_);
    if (console_ && drawn_ > 0) {
        // One "\r", drawn_ blanks and a closing "\r": 40 drawn columns give 42 characters and
        // leave the cursor at the line's start. With drawn_ then 0, a second call writes nothing.
        std::string wipe(static_cast<std::size_t>(drawn_) + 2, ' ');
        wipe.front() = '\r';
        wipe.back() = '\r';
        write_(wipe);
    }
    drawn_ = 0;
}

// Leaves percent_ alone, so callers set it afterwards, before they draw. The detail belonged to
// the previous entry and is dropped.
void ProgressLine::startItem(int index, int count, std::string text) {
    index_ = index;
    count_ = count;
    item_ = oneLine(std::move(text));
    detail_.clear();
    if (console_) return;
    std::string line = "[";
    line += std::to_string(index_);
    line += '/';
    line += std::to_string(count_);
    line += "] ";
    line += item_;
    line += '\n';
    write_(line);
}

void ProgressLine::draw() {
    if (!console_) return;
    std::string head;
    if (index_ > 0) {
        head += '[';
        head += std::to_string(index_);
        head += '/';
        head += std::to_string(count_);
        if (percent_ >= 0) {
            head += ' ';
            head += std::to_string(percent_);
            head += '%';
        }
        head += "] ";
    } else if (steps_ > 0) {
        head += '[';
        head += std::to_string(steps_);
        head += "] ";
    }
    std::string body = item_;
    if (!detail_.empty()) body += body.empty() ? detail_ : "  " + detail_;
    if (head.empty() && body.empty()) return;
    // The counter is kept whole and the body gets the rest: a width of 80 and "[3/8 25%] " (10
    // columns) leave 69.
    const std::string line = head + tail(body, width_ - 1 - displayWidth(head));
    const int width = displayWidth(line);
    std::string text = "\r";
    text += line;
    // "\r" erases nothing, so blanks cover what a longer line left: 30 columns over 40 need 10.
    // The row stays 40 columns long, blanks included, which is why drawn_ never shrinks here.
    if (width < drawn_) text += std::string(static_cast<std::size_t>(drawn_ - width), ' ');
    write_(text);
    drawn_ = std::max(width, drawn_);
}

}  // namespace xl::console
