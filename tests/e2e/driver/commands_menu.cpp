// Context menus, the save dialog and the clipboard: what a user does with the information tree's menu.
#include <windows.h>

#include <string>
#include <vector>

#include "commands.h"
#include "text.h"

namespace xldriver {
namespace {

// The program's open popup menu (the system's menu window class), nullptr when none.
HWND findMenu(const Target& target) {
    return findTopWindow(target.pid(), "#32768");
}

HWND waitMenu(const Target& target, std::int64_t timeout) {
    HWND menu = nullptr;
    if (!waitFor(timeout, [&] { return (menu = findMenu(target)) != nullptr; }))
        throw Failure("no popup menu within " + std::to_string(timeout) + " ms");
    return menu;
}

// popup_menu [ms]: waits for the program's popup menu; its screen rectangle.
void popupMenu(Target& target, const Args& args, Reply& reply) {
    HWND menu = waitMenu(target, args.number(0, 10000));
    RECT r{};
    GetWindowRect(menu, &r);
    reply.add("hwnd", static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(menu)))
        .add("left", static_cast<std::int64_t>(r.left))
        .add("top", static_cast<std::int64_t>(r.top))
        .add("width", static_cast<std::int64_t>(r.right - r.left))
        .add("height", static_cast<std::int64_t>(r.bottom - r.top));
}

// popup_menu_choose <item from 0 | -1 to dismiss> [ms]: the keys a user presses in the open menu (Down to
// the item, Enter; Escape to dismiss), posted to the menu's thread, whose menu loop reads them; waits until
// the menu has gone.
void popupMenuChoose(Target& target, const Args& args, Reply& reply) {
    std::int64_t timeout = args.number(1, 10000);
    HWND menu = waitMenu(target, timeout);
    const auto item = args.number(0);
    const auto key = [&](WPARAM vk) {
        if (!PostMessageW(menu, WM_KEYDOWN, vk, 1) || !PostMessageW(menu, WM_KEYUP, vk, 0xC0000001))
            throw Failure("PostMessage to the menu failed");
    };
    if (item < 0) {
        key(VK_ESCAPE);
    } else {
        for (std::int64_t i = 0; i <= item; ++i) key(VK_DOWN);
        key(VK_RETURN);
    }
    if (!waitFor(timeout, [&] { return !IsWindow(menu) || !IsWindowVisible(menu); }))
        throw Failure("the popup menu stayed open for " + std::to_string(timeout) + " ms");
    reply.add("closed", true);
}

// press_keys <virtual key> ...: presses the keys in order and releases them in the reverse order, as typed
// input (SendInput), so they reach the program's focused control as a user's keys do: "press_keys 0x10 0x79"
// is Shift+F10. The program's main window is brought to the front first.
void pressKeys(Target& target, const Args& args, Reply& reply) {
    SetForegroundWindow(target.mainWindow());
    std::vector<INPUT> inputs;
    std::vector<WORD> keys;
    for (std::size_t i = 0; i < args.count(); ++i) keys.push_back(static_cast<WORD>(args.number(i)));
    for (WORD key : keys) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = key;
        inputs.push_back(in);
    }
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = *key;
        in.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(in);
    }
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    if (sent != inputs.size()) throw Failure("SendInput sent " + std::to_string(sent) + " of the keys");
    reply.add("sent", static_cast<std::int64_t>(sent));
}

// clipboard_text: the clipboard's Unicode text; "present" false when it holds none.
void clipboardText(Target&, const Args&, Reply& reply) {
    if (!waitFor(2000, [] { return OpenClipboard(nullptr) != FALSE; }))
        throw Failure("the clipboard stays busy");
    std::string text;
    bool present = false;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = narrow(chars);
            present = true;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    reply.add("present", present).add("text", text);
}

// clipboard_set <text>: the clipboard's content beforehand, so that a test sees it replaced.
void clipboardSet(Target&, const Args& args, Reply& reply) {
    std::wstring text = widen(args.text(0));
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (!memory) throw Failure("GlobalAlloc failed");
    memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    if (!waitFor(2000, [] { return OpenClipboard(nullptr) != FALSE; })) {
        GlobalFree(memory);
        throw Failure("the clipboard stays busy");
    }
    EmptyClipboard();
    const bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    if (!set) {
        GlobalFree(memory);
        throw Failure("SetClipboardData failed");
    }
    reply.add("set", true);
}

BOOL CALLBACK firstVisibleEdit(HWND window, LPARAM param) {
    if (!IsWindowVisible(window) || className(window) != "Edit") return TRUE;
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
}

// The file-name field of the standard save dialog: its only visible edit control, wherever the dialog's
// version puts it (an edit of its own, or inside a combo box).
HWND fileNameField(HWND dialog) {
    HWND edit = nullptr;
    EnumChildWindows(dialog, firstVisibleEdit, reinterpret_cast<LPARAM>(&edit));
    return edit;
}

HWND waitSaveDialog(Target& target, std::int64_t timeout) {
    HWND dialog = nullptr;
    if (!waitFor(timeout, [&] {
            dialog = findDialog(target.pid());
            return dialog != nullptr && fileNameField(dialog) != nullptr;
        }))
        throw Failure("no save dialog within " + std::to_string(timeout) + " ms");
    return dialog;
}

// save_dialog [ms]: waits for the program's save dialog; its title and the file name it proposes.
void saveDialog(Target& target, const Args& args, Reply& reply) {
    HWND dialog = waitSaveDialog(target, args.number(0, 10000));
    reply.add("hwnd", static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(dialog)))
        .add("title", windowText(dialog))
        .add("name", windowText(fileNameField(dialog)));
}

// save_dialog_accept <path> [ms]: types the path into the file name field and presses Save (IDOK); answers
// without waiting, since the dialog may go on to ask whether to replace a file.
void saveDialogAccept(Target& target, const Args& args, Reply& reply) {
    HWND dialog = waitSaveDialog(target, args.number(1, 10000));
    std::wstring path = widen(args.text(0));
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutW(fileNameField(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()),
                             SMTO_ABORTIFHUNG, 5000, &ignored))
        throw Failure("the file name field does not answer WM_SETTEXT");
    HWND save = GetDlgItem(dialog, IDOK);
    if (!save || !PostMessageW(save, BM_CLICK, 0, 0)) throw Failure("cannot press the save button");
    reply.add("hwnd", static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(dialog)));
}

}  // namespace

void addMenuCommands(CommandTable& table) {
    table["popup_menu"] = popupMenu;
    table["popup_menu_choose"] = popupMenuChoose;
    table["press_keys"] = pressKeys;
    table["clipboard_text"] = clipboardText;
    table["clipboard_set"] = clipboardSet;
    table["save_dialog"] = saveDialog;
    table["save_dialog_accept"] = saveDialogAccept;
}

}  // namespace xldriver
