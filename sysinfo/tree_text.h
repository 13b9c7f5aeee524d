// The information tree as plain text, for the clipboard, a saved file and the console companion.
#pragma once

#include <span>
#include <string>

#include "app/host.h"

namespace xl {

// One item a line, indented two spaces a level, every line ended by "\r\n" (what Notepad and the clipboard's
// text readers expect on Windows). An item's line breaks become spaces, so a line is always one item.
// `lines` as Controls::treeLines gives them.
std::string treeText(std::span<const TreeLine> lines);

}  // namespace xl
