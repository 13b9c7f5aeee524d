// Worker threads. Each worker runs with its own COM apartment and with every exception caught at its entry
// and reported. At program end the user-interface thread asks the workers to stop and waits for them, still
// answering the control reads they send it, so a worker that reads a control while the program ends cannot
// deadlock it (its writes are queued and never wait).
#pragma once

#include <mutex>
#include <vector>

#include "app/host.h"
#include "host/win32/stop_signal.h"
#include "host/win32/unique.h"

namespace xl::win32 {

class Win32Threads final : public Threads {
  public:
    explicit Win32Threads(StopSignal& stop) : stop_(stop) {}

    // Where a routine's escaping exception is reported; set once, before any worker starts.
    void reportFaultsTo(Window& window) noexcept { faults_ = &window; }

    bool start(std::function<void()> routine) override;
    bool stopRequested() const override { return stop_.requested(); }
    // Its helpers run no COM apartment and report nothing themselves: they live only within the call, whose
    // caller (a worker) joins them before it returns, and the program's end waits for them through it.
    void runSideBySide(std::size_t count, const std::function<void()>& work) override;

    // Raises the stop signal without waiting: the window is closing, and every worker is to stop after the
    // step at hand.
    void requestStop() { stop_.request(); }

    // Raises the stop signal and waits for every worker to end, dispatching messages sent to this thread.
    // False when a worker is still running after `timeoutMs` (stuck in a call that the stop cannot
    // interrupt).
    bool stopAndJoin(DWORD timeoutMs);

  private:
    StopSignal& stop_;
    Window* faults_ = nullptr;
    std::mutex mu_;
    std::vector<UniqueHandle> workers_;
};

}  // namespace xl::win32
