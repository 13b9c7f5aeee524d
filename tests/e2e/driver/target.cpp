/*
 * Starts or adopts the program under test, finds its windows and talks to them from outside.
 * launch gives a Target its process; waitMainWindow then settles the main window and, for a
 * program started elsewhere, the process too. control searches below that window and caches what
 * it finds, so it needs the wait first. The searches use enumeration callbacks that fill a small
 * struct on the caller's stack. send passes messages under a time limit, and RemoteMemory provides
 * buffers in the receiver's address space for those that carry pointers.
 */
#include "target.h"

#include <vector>

#include "protocol.h"
#include "text.h"

namespace xldriver {

std::string className(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return narrow(name);
}

// GetWindowText cannot read a control in another process, so the text is asked for by message. For
// "OK" the length is 2, the buffer holds 3 with the terminator, and copied is 2, which cuts the
// terminator off again.
std::string windowText(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
        throw Failure("window does not answer WM_GETTEXTLENGTH");
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, 5000, &copied))
        throw Failure("window does not answer WM_GETTEXT");
    text.resize(copied);
    return narrow(text);
}

DWORD windowProcess(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

namespace {

struct WindowSearch {
    DWORD pid;
    std::string_view windowClass;
    HWND found;
};

// FALSE ends the enumeration at the first match, TRUE goes on to the next window. A pid of 0
// accepts windows of any process.
BOOL CALLBACK matchWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    if (!IsWindowVisible(window) || className(window) != search->windowClass) return TRUE;
    if (search->pid && windowProcess(window) != search->pid) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

HWND findTopWindow(DWORD pid, std::string_view windowClass) {
    WindowSearch search{pid, windowClass, nullptr};
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// #32770 is the system's window class for dialogs, message boxes included.
HWND findDialog(DWORD pid) {
    return findTopWindow(pid, "#32770");
}

void Target::launch(const std::wstring& exe, const std::wstring& arguments) {
    std::wstring folder = exe.substr(0, exe.find_last_of(L"\\/") + 1);
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    // The program's output, and what Wine prints for it (crash reports), goes to our stderr, which the
    // harness keeps as a log: never to our stdout, which carries the answers.
    HANDLE err = nullptr;
    // TRUE makes the copy inheritable; a child receives only handles marked that way.
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(), &err, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    Handle errCopy(err);
    // CreateProcess below passes on every inheritable handle, so the driver's own stdin and stdout
    // are taken out: a child holding stdout would keep its reader from seeing the end of the
    // output.
    SetHandleInformation(GetStdHandle(STD_OUTPUT_HANDLE), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(GetStdHandle(STD_INPUT_HANDLE), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = err;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    // Wine's process start now and then fails with an internal error (1359) on a loaded machine and works
    // when asked again: a few tries before the launch counts as failed.
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, err != nullptr, 0, nullptr,
                           folder.empty() ? nullptr : folder.c_str(), &si, &pi))
            break;
        DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == 3)
            throw Failure("CreateProcess failed with error " + std::to_string(error));
        Sleep(200);
    }
    CloseHandle(pi.hThread);
    // Reached only after a successful start, so a failed launch leaves the earlier state alone.
    // The old main window and cached controls belong to the previous program and must go.
    process_.reset(pi.hProcess);
    pid_ = pi.dwProcessId;
    main_ = nullptr;
    controls_.clear();
}

// A timeout of 0 just polls. code is set only when the result is true.
bool Target::waitExit(DWORD timeoutMs, DWORD& code) {
    if (!process_.get()) throw Failure("no program process: launch one or wait for its window first");
    if (WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0) return false;
    GetExitCodeProcess(process_.get(), &code);
    return true;
}

namespace {

struct TitleSearch {
    std::wstring title;
    DWORD pid;
    HWND found;
};

BOOL CALLBACK matchTitle(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<TitleSearch*>(param);
    if (!IsWindowVisible(window)) return TRUE;
    if (search->pid && windowProcess(window) != search->pid) return TRUE;
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);  // a top-level window: its title is read without a message
    if (search->title != text) return TRUE;
    search->found = window;
    return FALSE;
}

struct IdSearch {
    std::uint32_t id;
    HWND found;
};

// EnumChildWindows also visits nested children, so the id may match at any depth; hidden windows
// count too.
BOOL CALLBACK matchId(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<IdSearch*>(param);
    auto id = static_cast<std::uint32_t>(GetWindowLongPtrW(window, GWLP_ID));
    if (id != search->id) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

HWND Target::waitMainWindow(const std::wstring& title, std::int64_t timeoutMs) {
    TitleSearch search{title, pid_, nullptr};
    HWND box = nullptr;
    bool found = waitFor(timeoutMs, [&] {
        // An ended process stops the wait early with true but no window, which is why search.found
        // is tested again below.
        if (process_.get() && WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) return true;
        EnumWindows(matchTitle, reinterpret_cast<LPARAM>(&search));
        // A message box in place of the window (the launcher's failure, say) will not go away by itself.
        if (!search.found && pid_) box = findDialog(pid_);
        return search.found != nullptr || box != nullptr;
    });
    if (box) {
        HWND text = GetDlgItem(box, 0xFFFF);
        throw Failure("the program shows a message box instead of its window: \"" + windowText(box) +
                      "\": \"" + (text ? windowText(text) : std::string()) + "\"");
    }
    if (!found || !search.found) {
        DWORD code = 0;
        // A process that is still running reports STILL_ACTIVE as its code; that case falls
        // through to the timeout message.
        if (process_.get() && GetExitCodeProcess(process_.get(), &code) && code != STILL_ACTIVE)
            throw Failure("the program ended with exit code " + std::to_string(code) +
                          " before its window showed");
        throw Failure("no window titled \"" + narrow(title) + "\" within " + std::to_string(timeoutMs) +
                      " ms");
    }
    main_ = search.found;
    controls_.clear();
    // Nothing was launched, so the window's owner is adopted. The rights requested cover waiting
    // for it, reading its exit code and terminating it, as waitExit and the kill command do.
    if (!process_.get()) {
        pid_ = windowProcess(main_);
        process_.reset(
            OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid_));
    }
    return main_;
}

HWND Target::mainWindow() const {
    if (!main_ || !IsWindow(main_)) throw Failure("no main window: wait for it first");
    return main_;
}

HWND Target::control(std::uint32_t id) {
    HWND main = mainWindow();
    if (id == mainId) return main;
    auto cached = controls_.find(id);
    // A control that was destroyed fails IsWindow and is searched for again; the new handle then
    // replaces the cached one.
    if (cached != controls_.end() && IsWindow(cached->second)) return cached->second;
    IdSearch search{id, nullptr};
    waitFor(lookupTimeoutMs, [&] {
        EnumChildWindows(main, matchId, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
    });
    if (!search.found) {
        char hex[16];
        wsprintfA(hex, "0x%08X", id);
        throw Failure(std::string("no control with identifier ") + hex);
    }
    controls_[id] = search.found;
    return search.found;
}

LRESULT Target::send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const {
    // A zero return means no answer came; the window's own reply, zero included, arrives in
    // result. Pointers in common-control messages are not translated between processes, so they
    // must come from RemoteMemory.
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, sendTimeoutMs, &result))
        throw Failure("message " + std::to_string(message) + " got no answer within " +
                      std::to_string(sendTimeoutMs) + " ms");
    return static_cast<LRESULT>(result);
}

RemoteMemory::RemoteMemory(HWND owner, std::size_t size) {
    process_.reset(
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, windowProcess(owner)));
    if (!process_.get()) throw Failure("cannot open the program's process for its memory");
    base_ = VirtualAllocEx(process_.get(), nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    // When a constructor throws, the destructor body does not run, so it has no allocation to
    // release here.
    if (!base_) throw Failure("VirtualAllocEx failed");
}

RemoteMemory::~RemoteMemory() {
    // process_ is destroyed only after this body, so its handle still serves here. MEM_RELEASE
    // requires a size of 0.
    if (base_) VirtualFreeEx(process_.get(), base_, 0, MEM_RELEASE);
}

void RemoteMemory::write(std::size_t offset, const void* data, std::size_t size) {
    SIZE_T done = 0;
    // A partial copy counts as a failure. The caller keeps offset + size within the size given to
    // the constructor.
    if (!WriteProcessMemory(process_.get(), at(offset), data, size, &done) || done != size)
        throw Failure("WriteProcessMemory failed");
}

void RemoteMemory::read(std::size_t offset, void* data, std::size_t size) const {
    SIZE_T done = 0;
    if (!ReadProcessMemory(process_.get(), at(offset), data, size, &done) || done != size)
        throw Failure("ReadProcessMemory failed");
}

}  // namespace xldriver
