// A tree kept as its items in the order they were added, each naming its parent: the lines as a tree control
// shows them. Shared by the in-memory controls of the fake host and of the console program.
#pragma once

#include <vector>

#include "app/host.h"

namespace xl {

// `Node` has `text` and `parent` (kNoTreeItem for a top item; a parent is always added before its children).
// Top-down: each item followed by its children, siblings in the order they were added.
template <class Node>
std::vector<TreeLine> treeLinesOf(const std::vector<Node>& items) {
    std::vector<TreeLine> lines;
    const auto addChildren = [&](const auto& self, TreeItem parent, int depth) -> void {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].parent != parent) continue;
            lines.push_back({depth, items[i].text});
            self(self, static_cast<TreeItem>(i), depth + 1);
        }
    };
    addChildren(addChildren, kNoTreeItem, 0);
    return lines;
}

}  // namespace xl
