// The program under test as the driver sees it: its process, its main window and its controls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace xldriver {

class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(Handle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Handle& operator=(Handle&& o) noexcept {
        reset(std::exchange(o.h_, nullptr));
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset(HANDLE h = nullptr) {
        if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
        h_ = h;
    }
    HANDLE get() const { return h_; }

  private:
    HANDLE h_ = nullptr;
};

class Deadline {
  public:
    explicit Deadline(std::int64_t ms) : end_(GetTickCount64() + static_cast<ULONGLONG>(ms < 0 ? 0 : ms)) {}
    bool expired() const { return GetTickCount64() >= end_; }
    DWORD left() const {
        ULONGLONG now = GetTickCount64();
        return now >= end_ ? 0 : static_cast<DWORD>(end_ - now);
    }

  private:
    ULONGLONG end_;
};

// Re-checks `condition` every few milliseconds until it holds or the deadline passes; true when it held.
template <class Condition>
bool waitFor(std::int64_t timeoutMs, Condition condition) {
    Deadline deadline(timeoutMs);
    while (true) {
        if (condition()) return true;
        if (deadline.expired()) return false;
        Sleep(5);
    }
}

std::string className(HWND window);
std::string windowText(HWND window);  // WM_GETTEXT, so it works across processes
DWORD windowProcess(HWND window);
// A visible top-level window of the class in the process, or in any process for pid 0; nullptr when none.
HWND findTopWindow(DWORD pid, std::string_view windowClass);
// A visible dialog (a message box) of the process, or of any process for pid 0; nullptr when none.
HWND findDialog(DWORD pid);

class Target {
  public:
    // Starts the program in its own folder.
    void launch(const std::wstring& exe, const std::wstring& arguments);
    DWORD pid() const { return pid_; }
    HANDLE process() const { return process_.get(); }
    // The exit code once the process has ended within the time given; false while it still runs.
    bool waitExit(DWORD timeoutMs, DWORD& code);

    // The first visible top-level window with this title (of the target's process when one was launched).
    HWND waitMainWindow(const std::wstring& title, std::int64_t timeoutMs);
    HWND mainWindow() const;  // fails when there is none

    // A window of the program by its 32-bit control identifier (the main window's own identifier gives the
    // main window), retried until the lookup deadline: controls may appear after the window does.
    HWND control(std::uint32_t id);
    std::int64_t lookupTimeoutMs = 5000;
    std::uint32_t mainId = 0x52010001;

    // SendMessageTimeout that fails instead of hanging when the program does not answer.
    LRESULT send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const;
    DWORD sendTimeoutMs = 5000;

  private:
    Handle process_;
    DWORD pid_ = 0;
    HWND main_ = nullptr;
    std::map<std::uint32_t, HWND> controls_;
};

// A block of memory inside the process that owns a window, for messages that carry pointers.
class RemoteMemory {
  public:
    RemoteMemory(HWND owner, std::size_t size);
    ~RemoteMemory();
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;
    void* at(std::size_t offset = 0) const { return static_cast<char*>(base_) + offset; }
    void write(std::size_t offset, const void* data, std::size_t size);
    void read(std::size_t offset, void* data, std::size_t size) const;

  private:
    Handle process_;
    void* base_ = nullptr;
};

}  // namespace xldriver
