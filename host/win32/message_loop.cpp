// The message loop, the nested pump of long routines, and the end of the program.
#include <windows.h>

#include <algorithm>

#include "app/fault.h"
#include "host/win32/threads.h"
#include "host/win32/ui_host.h"

namespace xl::win32 {

namespace {

// How long the end of the program waits for workers to stop.
constexpr DWORD kWorkerGraceMs = 5000;
// How often a long routine's list rows are painted while it runs: often enough to look live.
constexpr DWORD kListPaintMs = 250;

}  // namespace

void UiHost::messageLoop() {
    MSG msg;
    for (;;) {
        paintDeferred(false);
        if (::GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
        dispatch(msg);
    }
}

void UiHost::processPendingEvents() {
    if (::GetCurrentThreadId() != uiThread_.load()) return;
    paintDeferred(false);  // the paint itself comes with the messages below
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The window was closed inside the routine that pumps: the outer loop must still see the quit.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        dispatch(msg);
    }
}

void UiHost::deferPaint(HWND list) {
    if (std::find(unpainted_.begin(), unpainted_.end(), list) != unpainted_.end()) return;
    if (unpainted_.empty()) lastPaint_ = ::GetTickCount();
    ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    unpainted_.push_back(list);
}

void UiHost::paintDeferred(bool now) {
    if (unpainted_.empty()) return;
    const DWORD since = ::GetTickCount() - lastPaint_;
    HWND main = main_.load();
    if (!now && since < kListPaintMs) {
        // Nothing may come to pump or wait again: the timer paints then.
        if (main != nullptr) ::SetTimer(main, kPaintTimer, kListPaintMs - since, nullptr);
        return;
    }
    if (main != nullptr) ::KillTimer(main, kPaintTimer);
    for (HWND list : unpainted_) {
        if (!::IsWindow(list)) continue;
        ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        // Turning the redraw on does not repaint by itself everywhere: the list and its scroll bars are
        // asked.
        ::RedrawWindow(list, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);
    }
    unpainted_.clear();
    lastPaint_ = ::GetTickCount();
}

void UiHost::dispatch(MSG& msg) {
    if (contextMenuKeystroke(msg)) return;
    // The keyboard works the controls as in a dialog: Tab moves between them, Space presses a button.
    HWND main = main_.load();
    if (main != nullptr && ::IsDialogMessageW(main, &msg)) return;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
}

void UiHost::registerRelease(std::function<void()> release) {
    release_ = std::move(release);
}

void UiHost::endProcess(int exitCode) {
    if (!ended_.exchange(true)) {
        closing_ = true;
        // A worker normally stops within moments (blocking calls are interrupted by the stop). One that is
        // still stuck after the grace period must not keep the program alive; the release is then skipped,
        // because the worker may still read the state it would free, and the process end frees everything.
        bool workersEnded = threads_.stopAndJoin(kWorkerGraceMs);
        std::function<void()> release = std::move(release_);
        try {
            if (release && workersEnded) release();
            if (beforeExit_) beforeExit_(workersEnded);
        } catch (...) {
            // The program is ending: the fault goes to the log (no box once the stop is raised) and the
            // process ends regardless.
            reportFault("program end", currentExceptionText());
        }
    }
    ::ExitProcess(static_cast<UINT>(exitCode));
}

}  // namespace xl::win32
