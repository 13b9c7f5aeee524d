// windows.h first: commctrl.h needs its types.
#include <windows.h>

#include <commctrl.h>

#include <vector>

#include "commands.h"
#include "text.h"

namespace xldriver {
namespace {

constexpr std::uint32_t kDefaultTab = 0x16010008;

void addRect(Reply& reply, const RECT& r) {
    reply.add("left", static_cast<std::int64_t>(r.left))
        .add("top", static_cast<std::int64_t>(r.top))
        .add("width", static_cast<std::int64_t>(r.right - r.left))
        .add("height", static_cast<std::int64_t>(r.bottom - r.top));
}

void describeMain(Target& target, Reply& reply) {
    HWND main = target.mainWindow();
    RECT outer{}, client{};
    GetWindowRect(main, &outer);
    GetClientRect(main, &client);
    POINT origin{0, 0};
    ClientToScreen(main, &origin);
    reply.add("hwnd", static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(main)))
        .add("pid", static_cast<std::int64_t>(target.pid()))
        .add("title", windowText(main));
    addRect(reply, outer);
    reply.add("client_left", static_cast<std::int64_t>(origin.x))
        .add("client_top", static_cast<std::int64_t>(origin.y))
        .add("client_width", static_cast<std::int64_t>(client.right))
        .add("client_height", static_cast<std::int64_t>(client.bottom));
}

// wait_window <title> <ms>: makes that window the main window; its outer rectangle is in screen coordinates.
void waitWindow(Target& target, const Args& args, Reply& reply) {
    target.waitMainWindow(widen(args.text(0)), args.number(1, 10000));
    describeMain(target, reply);
}

void window(Target& target, const Args&, Reply& reply) {
    describeMain(target, reply);
}

// A control's rectangle relative to the top-left corner of the main window's client area.
RECT clientRect(Target& target, HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, target.mainWindow(), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// info <id>: caption, class, enabled, visible (the window and all its parents) and rectangle.
void info(Target& target, const Args& args, Reply& reply) {
    HWND h = target.control(idArg(args, 0));
    reply.add("hwnd", static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(h)))
        .add("class", className(h))
        .add("text", windowText(h))
        .add("enabled", IsWindowEnabled(h) != FALSE)
        .add("visible", IsWindowVisible(h) != FALSE);
    addRect(reply, clientRect(target, h));
}

// caption <id>
void caption(Target& target, const Args& args, Reply& reply) {
    reply.add("text", windowText(target.control(idArg(args, 0))));
}

BOOL CALLBACK collect(HWND window, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

// controls: every window below the main window (diagnostics for a failing test).
void controls(Target& target, const Args&, Reply& reply) {
    std::vector<HWND> all;
    EnumChildWindows(target.mainWindow(), collect, reinterpret_cast<LPARAM>(&all));
    std::string list = "[";
    for (HWND h : all) {
        if (list.size() > 1) list += ',';
        RECT r = clientRect(target, h);
        list += "{\"id\":" + std::to_string(static_cast<std::uint32_t>(GetWindowLongPtrW(h, GWLP_ID))) +
                ",\"class\":" + jsonString(className(h)) + ",\"text\":" + jsonString(windowText(h)) +
                ",\"visible\":" + (IsWindowVisible(h) ? "true" : "false") +
                ",\"left\":" + std::to_string(r.left) + ",\"top\":" + std::to_string(r.top) +
                ",\"width\":" + std::to_string(r.right - r.left) +
                ",\"height\":" + std::to_string(r.bottom - r.top) + "}";
    }
    reply.addRaw("controls", list + "]");
}

// click <id>: posts BM_CLICK (a sent one would block while the program shows a message box). The answer says
// whether the control was enabled, as a user's click on a disabled one does nothing.
void click(Target& target, const Args& args, Reply& reply) {
    HWND h = target.control(idArg(args, 0));
    reply.add("enabled", IsWindowEnabled(h) != FALSE);
    if (!PostMessageW(h, BM_CLICK, 0, 0)) throw Failure("PostMessage BM_CLICK failed");
}

HWND tabControl(Target& target, const Args& args, std::size_t i) {
    return target.control(static_cast<std::uint32_t>(args.number(i, kDefaultTab)));
}

// select_page <n> [tab id]: TCM_SETCURFOCUS makes the tab control notify its parent itself (TCM_SETCURSEL
// does not, and a WM_NOTIFY from another process never arrives).
void selectPage(Target& target, const Args& args, Reply& reply) {
    HWND tab = tabControl(target, args, 1);
    auto page = static_cast<int>(args.number(0));
    target.send(tab, TCM_SETCURFOCUS, static_cast<WPARAM>(page), 0);
    reply.add("page", static_cast<std::int64_t>(target.send(tab, TCM_GETCURSEL, 0, 0)));
}

// page [tab id]
void currentPage(Target& target, const Args& args, Reply& reply) {
    reply.add("page",
              static_cast<std::int64_t>(target.send(tabControl(target, args, 0), TCM_GETCURSEL, 0, 0)));
}

// tabs [tab id]: the page captions in order.
void tabs(Target& target, const Args& args, Reply& reply) {
    HWND tab = tabControl(target, args, 0);
    auto count = static_cast<int>(target.send(tab, TCM_GETITEMCOUNT, 0, 0));
    constexpr std::size_t kChars = 512;
    RemoteMemory remote(tab, sizeof(TCITEMW) + kChars * sizeof(wchar_t));
    std::vector<std::string> captions;
    for (int i = 0; i < count; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = static_cast<wchar_t*>(remote.at(sizeof(TCITEMW)));
        item.cchTextMax = kChars;
        remote.write(0, &item, sizeof item);
        wchar_t zero = 0;
        remote.write(sizeof(TCITEMW), &zero, sizeof zero);
        if (!target.send(tab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote.at())))
            throw Failure("TCM_GETITEMW failed for page " + std::to_string(i));
        std::wstring text(kChars, L'\0');
        remote.read(sizeof(TCITEMW), text.data(), kChars * sizeof(wchar_t));
        text.resize(wcsnlen(text.c_str(), kChars));
        captions.push_back(narrow(text));
    }
    reply.addRaw("captions", jsonArray(captions));
}

// The files directly in `folder`, counted as fast as the system lists them.
std::int64_t countFiles(const std::string& folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(widen(folder + "\\*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return 0;
    std::int64_t n = 0;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++n;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return n;
}

// close [ms [folder]]: WM_CLOSE to the main window, then the program's exit code once it has ended. With a
// folder, its files are counted just before the close is posted ("before").
void close(Target& target, const Args& args, Reply& reply) {
    if (args.count() > 1) reply.add("before", countFiles(args.text(1)));
    if (!PostMessageW(target.mainWindow(), WM_CLOSE, 0, 0)) throw Failure("PostMessage WM_CLOSE failed");
    DWORD code = 0;
    bool exited = target.waitExit(static_cast<DWORD>(args.number(0, 10000)), code);
    reply.add("exited", exited);
    if (exited) reply.add("code", static_cast<std::int64_t>(code));
}

}  // namespace

void addWindowCommands(CommandTable& table) {
    table["wait_window"] = waitWindow;
    table["window"] = window;
    table["info"] = info;
    table["caption"] = caption;
    table["controls"] = controls;
    table["click"] = click;
    table["select_page"] = selectPage;
    table["page"] = currentPage;
    table["tabs"] = tabs;
    table["close"] = close;
}

}  // namespace xldriver
