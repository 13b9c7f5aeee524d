// xl_host_probe.exe: runs one scenario against the real host library (krnln.fnr beside it) and prints what it
// saw, one "key=value" line each, for tests/e2e/test_host.py. The scenarios are the host's hard cases: a
// worker updating controls while the program ends, a window closed inside a nested pump, an image the library
// must refuse, a start window that cannot be made, WMI queries that answer late or fail, and the services
// that need the real system (automation, registry, files, processes). api-path runs no program: it prints
// what the file functions are handed for each path argument.
//   xl_host_probe end-with-worker | stuck-worker | nested-close | bad-image | services | holds | dpi-change |
//                 start-fails | write-cost | busy-ui | faults | wmi-bounds | api-path <path>...
#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/image.h"
#include "host/win32/long_path.h"
#include "host/win32/text.h"
#include "host/win32/ui_host.h"
#include "host/win32/wmi.h"
#include "window/definition.h"

namespace {

using namespace xl;

std::wstring g_scenario;
std::vector<std::string> g_arguments;  // what follows the scenario

void say(const char* key, const std::string& value) {
    std::printf("%s=%s\n", key, value.c_str());
    std::fflush(stdout);
}
void say(const char* key, long long value) {
    say(key, std::to_string(value));
}

HWND mainWindow() {
    return ::FindWindowW(win32::kWindowClass, L"岫灵助手1.0");
}

// ---- end-with-worker: the program ends from a timer tick while a worker keeps calling controls
// ---------------

struct EndWithWorker final : EventSink {
    Host& host;
    std::atomic<bool> workerDone{false};
    std::atomic<long long> workerCalls{0};
    int ticks = 0;
    explicit EndWithWorker(Host& h) : host(h) {}
    void deliver(ControlId control, Event event) noexcept override {
        if (control != ctl::时钟1 || event != Event::Tick || ++ticks != 5) return;
        // The window still exists: the worker's next control call is sent to this thread while it waits.
        host.window.endProcess(7);
    }
};

void endWithWorker(Host& host) {
    EndWithWorker sink(host);
    host.window.registerRelease([&] {
        say("release_after_worker", sink.workerDone ? "yes" : "no");
        say("worker_calls", sink.workerCalls.load());
        say("rows", host.controls.reportRowCount(ctl::列表框_漏洞显示));
    });
    if (!host.window.showStartWindow(kWindowDefinition, sink)) return say("window", "failed");
    bool started = host.threads.start([&] {
        long long n = 0;
        while (!host.threads.stopRequested()) {
            std::string text = "第";
            text += std::to_string(n);
            host.controls.setCaption(ctl::标签_状态, text);
            int row = host.controls.reportInsertRow(ctl::列表框_漏洞显示, "行");
            if (row >= 0) host.controls.reportSetCheckState(ctl::列表框_漏洞显示, row, 1);
            ++n;
        }
        sink.workerCalls = n;
        ::Sleep(200);  // still ending after the stop: the release must wait for this
        sink.workerDone = true;
    });
    say("worker_started", started ? "yes" : "no");
    host.window.messageLoop();
    host.window.endProcess(8);  // not reached: the tick ends the process
}

// ---- stuck-worker: a worker that never returns must not keep the program alive
// ------------------------------

struct EndFromTick final : EventSink {
    Host& host;
    int ticks = 0;
    explicit EndFromTick(Host& h) : host(h) {}
    void deliver(ControlId control, Event event) noexcept override {
        if (control == ctl::时钟1 && event == Event::Tick && ++ticks == 3) host.window.endProcess(7);
    }
};

void stuckWorker(Host& host) {
    EndFromTick sink(host);
    // Not run: the worker may still read what the release would free.
    host.window.registerRelease([] { say("release", "ran"); });
    if (!host.window.showStartWindow(kWindowDefinition, sink)) return say("window", "failed");
    host.threads.start([&] {
        // Half-written when the worker gets stuck: the end of the program deletes it.
        FileNo partial = host.files.openForWriting(host.files.programFolder() + "\\partial.bin");
        const char bytes[] = "half";
        host.files.write(partial, std::as_bytes(std::span(bytes, 4)));
        say("partial_open", partial != 0 ? "yes" : "no");
        while (!host.threads.stopRequested()) ::Sleep(10);
        // A box once the program is ending is not shown: it would wait for an answer nobody gives.
        say("box_after_stop", host.dialogs.messageBox("probe", 0));
        ::Sleep(INFINITE);
    });
    host.window.messageLoop();
}

// ---- nested-close: the window is closed while the creation routine pumps
// ---------------------------------------

struct NestedClose final : EventSink {
    Host& host;
    bool closingSeen = false;
    explicit NestedClose(Host& h) : host(h) {}
    void deliver(ControlId, Event event) noexcept override {
        if (event != Event::Created) return;
        ::PostMessageW(mainWindow(), WM_CLOSE, 0, 0);
        DWORD deadline = ::GetTickCount() + 5000;
        while (!host.window.closing() && static_cast<LONG>(::GetTickCount() - deadline) < 0) {
            host.window.processPendingEvents();
            ::Sleep(10);
        }
        closingSeen = host.window.closing();
        // After the window is gone, control calls do nothing and read empty.
        host.controls.setCaption(ctl::标签_状态, "gone");
        std::string caption = "[";  // appended, not concatenated: GCC 12 misreports the latter (-Wrestrict)
        caption += host.controls.caption(ctl::标签_状态);
        caption += "]";
        say("caption_after_close", caption);
        host.window.processPendingEvents();  // meets the quit again and keeps it for the outer loop
    }
};

void nestedClose(Host& host) {
    NestedClose sink(host);
    host.window.registerRelease([] { say("release", "ran"); });
    if (!host.window.showStartWindow(kWindowDefinition, sink)) return say("window", "failed");
    say("closing_seen_inside_pump", sink.closingSeen ? "yes" : "no");
    DWORD start = ::GetTickCount();
    host.window.messageLoop();
    say("loop_ended_ms", static_cast<long long>(::GetTickCount() - start));
    host.window.endProcess(0);
}

// ---- dpi-change: the window is moved to a monitor of 150 %
// -------------------------------------------------

HWND controlWindow(ControlId id) {
    return ::GetDlgItem(mainWindow(), static_cast<int>(id));
}

std::string placed(ControlId id) {
    RECT r{};
    ::GetWindowRect(controlWindow(id), &r);
    ::MapWindowPoints(nullptr, mainWindow(), reinterpret_cast<POINT*>(&r), 2);
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) +
           "," + std::to_string(r.bottom - r.top);
}

long fontHeight(ControlId id) {
    auto font = reinterpret_cast<HFONT>(::SendMessageW(controlWindow(id), WM_GETFONT, 0, 0));
    LOGFONTW lf{};
    return font != nullptr && ::GetObjectW(font, sizeof lf, &lf) == sizeof lf ? lf.lfHeight : 0;
}

void sayLayout(const char* when) {
    const std::string w = when;
    RECT client{};
    ::GetClientRect(mainWindow(), &client);
    say((w + "_client").c_str(), std::to_string(client.right) + "x" + std::to_string(client.bottom));
    say((w + "_tab").c_str(), placed(ctl::高级选择夹1));
    say((w + "_button").c_str(), placed(ctl::按钮3));
    say((w + "_button_font").c_str(), fontHeight(ctl::按钮3));
    say((w + "_label_font").c_str(), fontHeight(ctl::标签1));
    HWND grid = controlWindow(ctl::高级表格1);
    say((w + "_grid_column").c_str(), ::SendMessageW(grid, LVM_GETCOLUMNWIDTH, 0, 0));
}

struct DpiChange final : EventSink {
    Host& host;
    explicit DpiChange(Host& h) : host(h) {}
    void deliver(ControlId, Event event) noexcept override {
        if (event != Event::Created) return;
        sayLayout("before");
        // What Windows sends: the new DPI in both words and the window's suggested outer rectangle.
        RECT outer{};
        ::GetWindowRect(mainWindow(), &outer);
        RECT frame{};
        ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(mainWindow(), GWL_STYLE)), FALSE,
                             static_cast<DWORD>(::GetWindowLongW(mainWindow(), GWL_EXSTYLE)));
        RECT client{};
        ::GetClientRect(mainWindow(), &client);
        RECT suggested{outer.left, outer.top, outer.left + client.right * 3 / 2 + (frame.right - frame.left),
                       outer.top + client.bottom * 3 / 2 + (frame.bottom - frame.top)};
        ::SendMessageW(mainWindow(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                       reinterpret_cast<LPARAM>(&suggested));
        sayLayout("after");
        host.window.endProcess(0);
    }
};

void dpiChange(Host& host) {
    DpiChange sink(host);
    if (!host.window.showStartWindow(kWindowDefinition, sink)) return say("window", "failed");
    host.window.messageLoop();
}

// ---- start-fails: a control the host cannot make; the host tells the user and ends with -1
// -----------------

struct Ignore final : EventSink {
    void deliver(ControlId, Event) noexcept override {}
};

void startFails(Host& host) {
    // The last control built is one no host makes, so the window and every other control exist when the
    // building fails.
    std::array<ControlDef, kControls.size()> controls = kControls;
    controls.back().kind = ControlKind::Window;
    WindowDefinition broken = kWindowDefinition;
    broken.controls = controls;
    Ignore sink;
    if (!host.window.showStartWindow(broken, sink)) say("window", "failed");
    host.window.endProcess(0);  // not reached: the host ends the process itself
}

// ---- write-cost: what a caption write from a worker costs while the user-interface thread is idle
// ----------

double seconds() {
    LARGE_INTEGER f, c;
    ::QueryPerformanceFrequency(&f);
    ::QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

void writeCost(Host& host) {
    Ignore sink;
    if (!host.window.showStartWindow(kWindowDefinition, sink)) return say("window", "failed");
    host.threads.start([&] {
        constexpr int kWrites = 2000;
        double start = seconds();
        for (int i = 0; i < kWrites; ++i) host.controls.setCaption(ctl::标签_状态, "第" + std::to_string(i));
        double total = seconds() - start;
        char line[32];
        std::snprintf(line, sizeof line, "%.2f", total * 1e6 / kWrites);
        say("caption_write_us", line);
        ::PostMessageW(mainWindow(), WM_CLOSE, 0, 0);
    });
    host.window.messageLoop();
    host.window.endProcess(0);
}

// ---- busy-ui: a worker writes while the user-interface thread is busy; its writes return at once and land
// in order, its read sees them, its message box is shown by the UI thread
// -----------------------------------------

// A top-level dialog window (a message box) of this process, or null.
HWND findOwnBox() {
    HWND box = nullptr;
    while ((box = ::FindWindowExW(nullptr, box, L"#32770", nullptr)) != nullptr) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(box, &pid);
        if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(box)) return box;
    }
    return nullptr;
}

// The box's text with its line breaks shown as "|": one printed line per value.
std::string boxText(HWND box) {
    wchar_t text[512] = {};
    ::GetDlgItemTextW(box, 0xFFFF, text, 512);
    std::string line;
    for (char c : win32::narrow(text))
        if (c != '\r') line += c == '\n' ? '|' : c;
    return line;
}

// Watches for message boxes of this process from a thread of its own: each one is described and answered.
struct BoxWatcher {
    DWORD uiThread = 0;
    std::atomic<int> seen{0};
    std::atomic<bool> stop{false};
    HANDLE thread = nullptr;

    void start() {
        thread = ::CreateThread(
            nullptr, 0,
            [](void* self) -> DWORD {
                static_cast<BoxWatcher*>(self)->watch();
                return 0;
            },
            this, 0, nullptr);
    }
    void watch() {
        while (!stop) {
            HWND box = findOwnBox();
            if (box == nullptr) {
                ::Sleep(10);
                continue;
            }
            int n = ++seen;
            std::string key = "box" + std::to_string(n);
            say((key + "_text").c_str(), boxText(box));
            say((key + "_by_ui_thread").c_str(),
                ::GetWindowThreadProcessId(box, nullptr) == uiThread ? "yes" : "no");
            say((key + "_owned_by_main").c_str(), ::GetWindow(box, GW_OWNER) == mainWindow() ? "yes" : "no");
            ::PostMessageW(box, WM_COMMAND, IDOK, 0);
            while (::IsWindow(box)) ::Sleep(10);
        }
    }
    void finish() {
        stop = true;
        ::WaitForSingleObject(thread, 5000);
        ::CloseHandle(thread);
    }
};

std::string listBoxLine(HWND list, int i) {
    wchar_t text[64] = {};
    if (::SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) >= 64) return {};
    ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    return win32::narrow(text);
}

struct BusyUi final : EventSink {
    static constexpr int kCaptions = 3000, kLines = 500;
    static constexpr DWORD kBusyMs = 2000;
    Host& host;
    BoxWatcher boxes;
    std::atomic<bool> uiBusy{false}, writesDone{false}, workerDone{false};
    int ticks = 0;
    explicit BusyUi(Host& h) : host(h) {}

    void worker() {
        while (!uiBusy) ::Sleep(1);
        double start = seconds();
        for (int i = 0; i < kCaptions; ++i) {
            host.controls.setCaption(ctl::标签_状态, "第" + std::to_string(i));
            if (i % (kCaptions / kLines) == 0)
                host.controls.listBoxAdd(ctl::列表框1, "行" + std::to_string(i / (kCaptions / kLines)));
        }
        host.controls.setDisabled(ctl::按钮1, true);
        double took = seconds() - start;
        say("writes_returned_while_ui_busy", uiBusy ? "yes" : "no");
        char ms[32];
        std::snprintf(ms, sizeof ms, "%.1f", took * 1000);
        say("writes_ms", ms);
        writesDone = true;
        // A read waits for the UI thread and sees every write made before it, the other controls' too.
        say("caption_read", host.controls.caption(ctl::标签_状态));
        say("disabled_read", ::IsWindowEnabled(controlWindow(ctl::按钮1)) ? "no" : "yes");
        say("box_answer", host.dialogs.messageBox("工作线程的提问", MB_OKCANCEL));
        workerDone = true;
    }

    void deliver(ControlId control, Event event) noexcept override {
        if (event == Event::Created) {
            boxes.uiThread = ::GetCurrentThreadId();
            boxes.start();
            host.threads.start([this] { worker(); });
            // Busy without pumping: a worker that waited on this thread would wait the whole time.
            uiBusy = true;
            ::Sleep(kBusyMs);
            uiBusy = false;
            return;
        }
        if (control != ctl::时钟1 || event != Event::Tick || !workerDone || ++ticks != 2) return;
        HWND list = controlWindow(ctl::列表框1);
        int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
        say("lines", count);
        bool inOrder = count == kLines;
        for (int i = 0; i < count && inOrder; ++i) inOrder = listBoxLine(list, i) == "行" + std::to_string(i);
        say("lines_in_order", inOrder ? "yes" : "no");
        wchar_t caption[64] = {};
        ::GetWindowTextW(controlWindow(ctl::标签_状态), caption, 64);
        say("caption_shown", win32::narrow(caption));
        boxes.finish();
        say("boxes", boxes.seen.load());
        host.window.endProcess(0);
    }
};

void busyUi(Host& host) {
    BusyUi sink(host);
    if (!host.window.showStartWindow(kWindowDefinition, sink)) return say("window", "failed");
    host.window.messageLoop();
}

// ---- faults: a worker's exception and one in the window procedure go to the error log; one box shows
// -------

struct Faults final : EventSink {
    Host& host;
    BoxWatcher boxes;
    int ticks = 0, quietTicks = 0;
    bool uiFaultDone = false;
    explicit Faults(Host& h) : host(h) {}

    void deliver(ControlId control, Event event) noexcept override {
        if (event == Event::Created) {
            boxes.uiThread = ::GetCurrentThreadId();
            boxes.start();
            host.threads.start([] { throw std::runtime_error("探针故障一\r\n第二行"); });
            return;
        }
        if (control != ctl::时钟1 || event != Event::Tick) return;
        if (++ticks > 100) {
            say("timeout", "yes");
            return host.window.endProcess(1);
        }
        if (boxes.seen == 0) return;
        if (!uiFaultDone) {
            // The second fault, on the UI thread: a call that throws inside the window procedure.
            uiFaultDone = true;
            std::function<void()> job = [] { throw std::logic_error("探针故障二"); };
            ::SendMessageW(mainWindow(), WM_APP + 1, 0, reinterpret_cast<LPARAM>(&job));
            say("ui_fault_returned", "yes");
            return;
        }
        if (++quietTicks < 5) return;  // a second box would have shown by now
        boxes.finish();
        say("boxes", boxes.seen.load());
        host.window.endProcess(0);
    }
};

void faults(Host& host) {
    Faults sink(host);
    if (!host.window.showStartWindow(kWindowDefinition, sink)) return say("window", "failed");
    host.window.messageLoop();
}

// ---- api-path: what the file functions are handed for each argument
// --------------------------------------

int apiPaths(int argc, wchar_t** argv) {
    for (int i = 2; i < argc; ++i)
        say(std::to_string(i - 1).c_str(), win32::narrow(win32::apiPath(win32::narrow(argv[i]))));
    return 0;
}

// ---- services: automation, registry, files, processes, system
// ----------------------------------------------

std::string show(const Variant& v) {
    switch (v.kind) {
        case Variant::Kind::Empty:
            return "empty";
        case Variant::Kind::Null:
            return "null";
        case Variant::Kind::Missing:
            return "missing";
        case Variant::Kind::Bool:
            return v.boolean ? "bool:true" : "bool:false";
        case Variant::Kind::Int:
            return "int:" + std::to_string(v.integer);
        case Variant::Kind::Double: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "double:%g", v.number);
            return buf;
        }
        case Variant::Kind::Text:
            return "text:" + v.text;
        case Variant::Kind::Object:
            return "object";
    }
    return "?";
}

std::string hex(std::uint32_t code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", code);
    return buf;
}

void services(Host& host) {
    Automation& a = host.automation;
    say("create_unknown", a.create("No.Such.ProgId") ? "object" : "none");
    auto dict = a.create("Scripting.Dictionary");
    say("create_dictionary", dict ? "object" : "none");
    if (dict) {
        Variant key = Variant::ofText("键"), value = Variant::ofDouble(1.5);
        Variant args[] = {key, value};
        a.call(*dict, "Add", args);
        say("count", show(a.get(*dict, "Count")));
        Variant lookup[] = {key};
        say("item", show(a.get(*dict, "Item", lookup)));
        Variant other[] = {Variant::ofText("无")};
        say("exists_other", show(a.call(*dict, "Exists", other)));
        auto inner = a.create("Scripting.Dictionary");
        Variant nested[] = {Variant::ofText("o"), Variant::ofObject(inner.value_or(0))};
        a.call(*dict, "Add", nested);
        Variant o[] = {Variant::ofText("o")};
        Variant got = a.get(*dict, "Item", o);
        say("item_object", show(got));
        if (got.kind == Variant::Kind::Object) say("inner_count", show(a.get(got.object, "Count")));
        say("unknown_member", show(a.get(*dict, "NoSuchMember")));
        say("unknown_member_error", hex(a.lastError()));
        say("count_error_after_success", (a.get(*dict, "Count"), hex(a.lastError())));
        a.release(*dict);
        say("after_release", show(a.get(*dict, "Count")));
    }

    Registry& r = host.registry;
    const std::string path = "Software\\XiulingProbe\\键\\值";
    say("registry_default", r.readText(RegistryRoot::CurrentUser, path, "缺省"));
    say("registry_write", r.writeText(RegistryRoot::CurrentUser, path, "中文 text") ? "yes" : "no");
    say("registry_read", r.readText(RegistryRoot::CurrentUser, path, "缺省"));
    // Typed values keep their type both ways; a REG_DWORD reads as decimal text.
    const std::string dword = "Software\\XiulingProbe\\键\\数值";
    say("dword_write",
        r.writeValue(RegistryRoot::CurrentUser, dword, {4, std::string("\x30\0\0\0", 4)}) ? "yes" : "no");
    say("dword_text", r.readText(RegistryRoot::CurrentUser, dword, "缺省"));
    if (auto v = r.readValue(RegistryRoot::CurrentUser, dword))
        say("dword_value", std::to_string(v->type) + ":" + std::to_string(v->data.size()) + ":" +
                               std::to_string(static_cast<unsigned char>(v->data[0])));
    if (auto v = r.readValue(RegistryRoot::CurrentUser, path))
        say("text_value", std::to_string(v->type) + ":" + v->data);
    say("missing_value",
        r.readValue(RegistryRoot::CurrentUser, path + "无").has_value() ? "present" : "none");
    const std::string machineKey = "Software\\XiulingProbe\\机器";
    say("machine_write",
        r.writeValue(RegistryRoot::LocalMachine, machineKey + "\\AB12", {1, "甲"}) &&
                r.writeValue(RegistryRoot::LocalMachine, machineKey + "\\cd34", {4, std::string(4, '\0')})
            ? "yes"
            : "no");
    std::string valueNames;
    for (const std::string& name : r.valueNames(RegistryRoot::LocalMachine, machineKey))
        valueNames += name + ";";
    say("machine_names", valueNames);
    say("user_names_elsewhere", std::to_string(r.valueNames(RegistryRoot::CurrentUser, machineKey).size()));

    Files& f = host.files;
    std::string folder = f.programFolder() + "\\探针";
    say("mkdir", f.holdFolder(folder) != 0 ? "yes" : "no");
    FileNo file = f.openForWriting(folder + "\\数据.txt");
    const char bytes[] = "abc";
    f.write(file, std::as_bytes(std::span(bytes, 3)));
    f.close(file);
    say("read_back", f.readAll(folder + "\\数据.txt").value_or("<none>"));
    std::string names;
    for (const FolderItem& found : f.listFolder(folder).value_or(std::vector<FolderItem>{}))
        names += found.name + ";";
    say("found", names);
    say("delete", f.deleteFile(folder + "\\数据.txt") ? "yes" : "no");
    say("exists_after_delete", f.fileExists(folder + "\\数据.txt") ? "yes" : "no");

    RunResult run = host.processes.run({"", "cmd.exe /c exit 3", true, true});
    say("run_started", run.started ? "yes" : "no");
    say("run_exit", run.exitCode);
    RunResult missing = host.processes.run({"", "no_such_program_xl.exe", true, true});
    say("run_missing_error", missing.error);

    say("expand", host.system.expandEnvironment("%XL_PROBE_VAR%|%XL_UNDEFINED%"));
    say("system_folder", host.system.systemFolder());
}

// ---- holds: folders and files held against change, and writes that never go through a link
// ---------------

std::string yesNo(bool b) {
    return b ? "yes" : "no";
}

// Prepared by the test: C:\\probe\\link, a link to the folder C:\\probe\\target, which holds old.txt.
void holds(Host& host) {
    Files& f = host.files;
    FileNo folder = f.holdFolder("C:\\probe\\held");
    say("folder_held", yesNo(folder != 0));
    f.close(folder);
    say("folder_made", yesNo(::RemoveDirectoryW(L"C:\\probe\\held")));
    say("link_folder_held", yesNo(f.holdFolder("C:\\probe\\link") != 0));

    FileNo written = f.openForWriting("C:\\probe\\target\\old.txt");
    const char fresh[] = "fresh";
    f.write(written, std::as_bytes(std::span(fresh, 5)));
    say("hold_while_writing", yesNo(f.holdUnchanged("C:\\probe\\target\\old.txt") != 0));
    f.close(written);
    say("written", f.readAll("C:\\probe\\target\\old.txt").value_or("<none>"));

    const wchar_t* exe = L"C:\\probe\\held.exe";
    ::CopyFileW(L"C:\\probe\\xl_host_probe.exe", exe, FALSE);
    FileNo held = f.holdUnchanged("C:\\probe\\held.exe");
    say("file_held", yesNo(held != 0));
    say("file_delete_while_held", yesNo(::DeleteFileW(exe)));
    HANDLE writer = ::CreateFileW(exe, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    say("file_write_while_held", yesNo(writer != INVALID_HANDLE_VALUE));
    if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
    say("file_trust_read_while_held", yesNo(f.readAll("C:\\probe\\held.exe").has_value()));
    RunResult run = host.processes.run({"C:\\probe\\held.exe", "\"C:\\probe\\held.exe\" none", true, true});
    say("file_runs_while_held", yesNo(run.started));
    say("file_run_exit", run.exitCode);
    f.close(held);
    say("file_delete_after", yesNo(::DeleteFileW(exe)));
}

// ---- wmi-bounds: each WMI query within its own bound, all of them side by side
// ----------------------------------

// Only the fault reports of a window: what the WMI service reports when a query fails unexpectedly.
struct FaultLog final : Window {
    std::mutex mu;
    std::vector<std::string> faults;
    bool showStartWindow(const WindowDefinition&, EventSink&) override { return false; }
    void messageLoop() override {}
    void processPendingEvents() override {}
    bool closing() const override { return false; }
    void registerRelease(std::function<void()>) override {}
    void endProcess(int) override {}
    void reportFault(std::string_view place, std::string_view reason) noexcept override {
        std::lock_guard lock(mu);
        faults.push_back(std::string(place) + "|" + std::string(reason));
    }
};

void wmiBounds(Host& host) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    auto sinceStart = [&] { return duration_cast<milliseconds>(steady_clock::now() - start).count(); };
    const std::vector<std::string_view> props{"Name"};

    // "Slow" does not answer within its bound; "Throws" fails with an exception; every other class answers
    // after 200 ms with one instance.
    FaultLog log;
    win32::Win32Wmi wmi(
        host.threads, log, milliseconds(1500),
        [&](const std::string& cls, const std::vector<std::string>&, steady_clock::time_point) {
            if (cls == "Slow") {
                while (!host.threads.stopRequested()) ::Sleep(10);
                return std::vector<WmiInstance>{{Variant::ofText(cls)}};
            }
            if (cls == "Throws") throw std::runtime_error("probe failure");
            ::Sleep(200);
            return std::vector<WmiInstance>{{Variant::ofText(cls)}};
        });
    const char* announced[] = {"Slow", "A", "B", "Throws", "C"};
    std::vector<WmiQuery> queries;
    for (const char* cls : announced) queries.push_back({cls, props});
    wmi.prefetch(queries);
    for (const char* cls : {"Slow", "A", "B", "Throws", "C", "Late"}) {
        std::vector<WmiInstance> found = wmi.instances(cls, props);
        say((std::string(cls) + "_instances").c_str(), static_cast<long long>(found.size()));
        say((std::string(cls) + "_ms").c_str(), sinceStart());
    }
    {
        std::lock_guard lock(log.mu);
        say("faults", static_cast<long long>(log.faults.size()));
        for (const std::string& fault : log.faults) say("fault", fault);
    }

    // Ten queries of 500 ms each, announced together, all answered.
    win32::Win32Wmi parallel(
        host.threads, log, std::chrono::seconds(10),
        [](const std::string& cls, const std::vector<std::string>&, steady_clock::time_point) {
            ::Sleep(500);
            return std::vector<WmiInstance>{{Variant::ofText(cls)}};
        });
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) names.push_back("Class" + std::to_string(i));
    queries.clear();
    for (const std::string& name : names) queries.push_back({name, props});
    const auto before = steady_clock::now();
    parallel.prefetch(queries);
    long long answered = 0;
    for (const std::string& name : names)
        answered += static_cast<long long>(parallel.instances(name, props).size());
    say("parallel_answered", answered);
    say("parallel_ms", duration_cast<milliseconds>(steady_clock::now() - before).count());
    host.window.endProcess(0);  // stops the slow query and waits for every worker
}

// ---- signatures: the Authenticode check the program runs before it starts an installer, on each file named
// -------------------------------------------

void signatures(Host& host) {
    for (std::size_t i = 0; i < g_arguments.size(); ++i) {
        const Signature signature = host.files.checkSignature(g_arguments[i]);
        const std::string n = std::to_string(i);
        say(("status" + n).c_str(), static_cast<long long>(signature.status));
        say(("signer" + n).c_str(), signature.commonName);
        say(("thumbprint" + n).c_str(), signature.thumbprint);
    }
}

void probeEntry(Host& host) noexcept {
    try {
        if (g_scenario == L"end-with-worker") endWithWorker(host);
        if (g_scenario == L"nested-close") nestedClose(host);
        if (g_scenario == L"stuck-worker") stuckWorker(host);
        if (g_scenario == L"services") services(host);
        if (g_scenario == L"holds") holds(host);
        if (g_scenario == L"dpi-change") dpiChange(host);
        if (g_scenario == L"start-fails") startFails(host);
        if (g_scenario == L"write-cost") writeCost(host);
        if (g_scenario == L"busy-ui") busyUi(host);
        if (g_scenario == L"faults") faults(host);
        if (g_scenario == L"wmi-bounds") wmiBounds(host);
        if (g_scenario == L"signatures") signatures(host);
    } catch (...) {
        say("exception", "yes");
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    g_scenario = argv[1];
    for (int i = 2; i < argc; ++i) g_arguments.push_back(win32::narrow(argv[i]));
    if (g_scenario == L"api-path") return apiPaths(argc, argv);
    ::SetEnvironmentVariableW(L"XL_PROBE_VAR", L"值");
    HMODULE library = ::LoadLibraryW(L"krnln.fnr");
    auto getNewSock = reinterpret_cast<std::uintptr_t (*)(std::int32_t)>(
        reinterpret_cast<void*>(::GetProcAddress(library, "GetNewSock")));
    if (getNewSock == nullptr) return 3;
    auto run = reinterpret_cast<RunProgramFn>(getNewSock(static_cast<std::int32_t>(kGetNewSockArgument)));
    if (run == nullptr) return 4;
    ProgramImage image{};
    std::copy(std::begin(kImageMagic), std::end(kImageMagic), image.magic);
    image.version = kImageVersion;
    image.size = sizeof image;
    image.entry = &probeEntry;
    if (g_scenario == L"bad-image") image.version = kImageVersion + 1;
    return run(&image);
}
