// Control calls from other threads: writes are queued for the user-interface thread and the caller goes on;
// reads (and message boxes) are sent and wait for their answer, after the queued writes.
#include <windows.h>

#include "host/win32/text.h"
#include "host/win32/ui_host.h"

namespace xl::win32 {

bool UiHost::onUiThread() const noexcept {
    DWORD ui = uiThread_.load();
    // Before the window exists there is no UI thread yet: the caller is the thread that will become it.
    return ui == 0 || ::GetCurrentThreadId() == ui;
}

void UiHost::applyQueuedWrites() {
    writes_.applyWaiting();
}

bool UiHost::runOnUi(const std::function<void()>& job) {
    if (onUiThread()) {
        // Writes a worker queued before this call land first, as they would for the worker's own reads.
        applyQueuedWrites();
        job();
        return true;
    }
    HWND w = main_.load();
    if (w == nullptr) return false;
    // Sent, not posted: the caller waits for the result. SendMessage fails at once if the window is gone.
    return ::SendMessageW(w, kRunOnUiMessage, 0, reinterpret_cast<LPARAM>(&job)) != 0;
}

void UiHost::onUiLater(WriteQueue::Write write) {
    if (onUiThread()) {
        applyQueuedWrites();
        write();
        return;
    }
    HWND w = main_.load();
    if (w == nullptr) return;  // the window is gone: the write has nothing to change
    if (writes_.push(std::move(write)) && !::PostMessageW(w, kApplyWritesMessage, 0, 0))
        writes_.woken();  // not delivered (the window went meanwhile): the next write asks again
}

void UiHost::stepsLater(std::function<bool()> step) {
    if (onUiThread()) {
        applyQueuedWrites();
        while (!step()) {
        }
        return;
    }
    HWND w = main_.load();
    if (w == nullptr) return;
    if (writes_.pushSteps(std::move(step)) && !::PostMessageW(w, kApplyWritesMessage, 0, 0)) writes_.woken();
}

void UiHost::onUiLatest(ControlId control, std::uint32_t kind, WriteQueue::Write write) {
    if (onUiThread()) {
        applyQueuedWrites();
        write();
        return;
    }
    HWND w = main_.load();
    if (w == nullptr) return;
    const std::uint64_t state = (std::uint64_t{kind} << 32) | control;
    if (writes_.pushLatest(state, std::move(write)) && !::PostMessageW(w, kApplyWritesMessage, 0, 0))
        writes_.woken();
}

void UiHost::captionLater(ControlId control, std::string_view text) {
    if (onUiThread()) {
        applyQueuedWrites();
        applyCaption(control, std::string(text));
        return;
    }
    HWND w = main_.load();
    if (w == nullptr) return;
    auto apply = [this](ControlId id, const std::string& caption) { applyCaption(id, caption); };
    if (writes_.pushCaption(control, text, apply) && !::PostMessageW(w, kApplyWritesMessage, 0, 0))
        writes_.woken();
}

void UiHost::applyCaption(ControlId control, const std::string& text) {
    if (HWND h = hwndOf(control)) ::SetWindowTextW(h, widen(text).c_str());
}

}  // namespace xl::win32
