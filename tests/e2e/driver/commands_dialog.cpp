#include <vector>

#include "commands.h"
#include "text.h"

namespace xldriver {
namespace {

HWND findBox(const Target& target) {
    return findDialog(target.pid());
}

BOOL CALLBACK collectButtons(HWND window, LPARAM param) {
    if (className(window) == "Button") reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

// message_box [ms]: waits for a dialog of the program's process; its title, its text (the Static with
// identifier 65535) and its buttons.
void messageBox(Target& target, const Args& args, Reply& reply) {
    HWND box = nullptr;
    std::int64_t timeout = args.number(0, 10000);
    waitFor(timeout, [&] { return (box = findBox(target)) != nullptr; });
    if (!box) throw Failure("no message box within " + std::to_string(timeout) + " ms");
    HWND text = GetDlgItem(box, 0xFFFF);
    reply.add("hwnd", static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(box)))
        .add("title", windowText(box))
        .add("text", text ? windowText(text) : std::string());
    std::vector<HWND> buttons;
    EnumChildWindows(box, collectButtons, reinterpret_cast<LPARAM>(&buttons));
    std::string list = "[";
    for (HWND b : buttons) {
        if (list.size() > 1) list += ',';
        list += "{\"id\":" + std::to_string(GetDlgCtrlID(b)) + ",\"text\":" + jsonString(windowText(b)) + "}";
    }
    reply.addRaw("buttons", list + "]");
}

// message_box_open: whether a dialog of the program is showing now (no waiting).
void messageBoxOpen(Target& target, const Args&, Reply& reply) {
    reply.add("open", findBox(target) != nullptr);
}

// message_box_press [button id] [ms]: posts BM_CLICK to the button (1 = OK) and waits until the box is gone.
void messageBoxPress(Target& target, const Args& args, Reply& reply) {
    HWND box = findBox(target);
    if (!box) throw Failure("no message box is open");
    auto id = static_cast<int>(args.number(0, IDOK));
    HWND button = GetDlgItem(box, id);
    if (!button) throw Failure("the message box has no button " + std::to_string(id));
    if (!PostMessageW(button, BM_CLICK, 0, 0)) throw Failure("PostMessage BM_CLICK failed");
    std::int64_t timeout = args.number(1, 10000);
    if (!waitFor(timeout, [&] { return !IsWindow(box) || !IsWindowVisible(box); }))
        throw Failure("the message box stayed open for " + std::to_string(timeout) + " ms");
    reply.add("closed", true);
}

}  // namespace

void addDialogCommands(CommandTable& table) {
    table["message_box"] = messageBox;
    table["message_box_open"] = messageBoxOpen;
    table["message_box_press"] = messageBoxPress;
}

}  // namespace xldriver
