// The information tree as plain text, for the clipboard, a saved file and the console companion.
#pragma once

#include <span>
#include <string>

namespace xl {

// One tree item in top-down order (a parent before its children), with its depth: 0 for a top item.
struct TreeLine {
    int depth = 0;
    std::string text;
};

// One item a line, indented two spaces a level, every line ended by "\r\n" (what Notepad and the clipboard's
// text readers expect on Windows). An item's line breaks become spaces, so a line is always one item.
std::string treeText(std::span<const TreeLine> lines);

}  // namespace xl
