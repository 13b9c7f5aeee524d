// info: the information page's tree, filled by the routine the window runs when it is created.
#include "console/verbs.h"
#include "sysinfo/info_page.h"
#include "sysinfo/tree_text.h"
#include "window/definition.h"

namespace xl::console {

Outcome runInfo(Session& session) {
    onMainWindowCreated(session.model, session.host.window, session.host.wmi, session.state);

    Outcome outcome;
    const std::vector<TreeLine> lines = session.model.treeLines(ctl::树型框1);
    Json& tree = outcome.result.set("tree", Json::array());
    for (const TreeLine& line : lines) {
        Json item = Json::object();
        item.set("depth", line.depth);
        item.set("text", line.text);
        tree.push(std::move(item));
    }
    // The same text the window's "copy" gives, one item a line.
    const std::string text = treeText(lines);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        outcome.lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return outcome;
}

}  // namespace xl::console
