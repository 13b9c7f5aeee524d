// windows.h first: commctrl.h needs its types.
#include <windows.h>

#include <commctrl.h>

#include <vector>

#include "commands.h"
#include "text.h"

namespace xldriver {
namespace {

// Counted in characters, not bytes: one text takes 1024 * sizeof(wchar_t) = 2048 bytes of remote
// memory, terminator included.
constexpr std::size_t kItemChars = 1024;

// Collects the items of one tree as JSON. It refers to the caller's target and remote memory, so
// it must not outlive them; json opens with "[" and the caller adds the closing "]".
struct Walk {
    Target& target;
    HWND tree;
    RemoteMemory& remote;
    std::string json = "[";
    int count = 0;

    // The control fills the TVITEMW from within its own process, so both parts must lie in memory
    // it can reach: the structure at offset 0, the text buffer right behind it.
    std::string text(HTREEITEM item) {
        TVITEMW tv{};
        tv.mask = TVIF_TEXT | TVIF_HANDLE;
        tv.hItem = item;
        tv.pszText = static_cast<wchar_t*>(remote.at(sizeof(TVITEMW)));
        tv.cchTextMax = kItemChars;
        remote.write(0, &tv, sizeof tv);
        // Ends the text left over from the previous item, so that an item for which nothing is
        // written reads as empty.
        wchar_t zero = 0;
        remote.write(sizeof(TVITEMW), &zero, sizeof zero);
        if (!target.send(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote.at())))
            throw Failure("TVM_GETITEMW failed");
        std::wstring s(kItemChars, L'\0');
        remote.read(sizeof(TVITEMW), s.data(), kItemChars * sizeof(wchar_t));
        s.resize(wcsnlen(s.c_str(), kItemChars));
        return narrow(s);
    }

    HTREEITEM next(UINT how, HTREEITEM item) {
        return reinterpret_cast<HTREEITEM>(
            target.send(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
    }

    // Depth first, children right after their parent: the order a fully expanded tree shows.
    void siblings(HTREEITEM first, int level) {
        for (HTREEITEM item = first; item; item = next(TVGN_NEXT, item)) {
            // count runs on across all levels, so only the very first item goes without a comma.
            if (count++) json += ',';
            json += "{\"text\":" + jsonString(text(item)) + ",\"level\":" + std::to_string(level) + "}";
            siblings(next(TVGN_CHILD, item), level + 1);
        }
    }
};

// tree <id>: every item top-down with its level (0 for top-level items).
void tree(Target& target, const Args& args, Reply& reply) {
    HWND h = target.control(idArg(args, 0));
    if (className(h) != WC_TREEVIEWA) throw Failure("not a tree view: " + className(h));
    RemoteMemory remote(h, sizeof(TVITEMW) + kItemChars * sizeof(wchar_t));
    Walk walk{target, h, remote};
    // In an empty tree TVGN_ROOT gives null, the loop never runs and the answer is "[]".
    walk.siblings(walk.next(TVGN_ROOT, nullptr), 0);
    reply.addRaw("items", walk.json + "]");
}

// tree_count <id>
void treeCount(Target& target, const Args& args, Reply& reply) {
    HWND h = target.control(idArg(args, 0));
    reply.add("count", static_cast<std::int64_t>(target.send(h, TVM_GETCOUNT, 0, 0)));
}

}  // namespace

void addTreeCommands(CommandTable& table) {
    table["tree"] = tree;
    table["tree_count"] = treeCount;
}

}  // namespace xldriver
