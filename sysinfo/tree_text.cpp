/*
 * Joins the tree's items, in the order given, into one string.
 */
#include "sysinfo/tree_text.h"

namespace xl {

std::string treeText(std::span<const TreeLine> lines) {
    std::string out;
    for (const TreeLine& line : lines) {
        // A negative depth gets no indent; cast unchecked, it would become a huge length.
        out.append(static_cast<std::size_t>(line.depth > 0 ? line.depth * 2 : 0), ' ');
        for (char c : line.text) out += (c == '\r' || c == '\n') ? ' ' : c;
        out += "\r\n";
    }
    return out;
}

}  // namespace xl
