#include "host/win32/threads.h"

#include <process.h>

#include <memory>

#include "app/fault.h"
#include "app/side_by_side.h"
#include "host/win32/com.h"

namespace xl::win32 {

namespace {

struct WorkerJob {
    std::function<void()> routine;
    Window* faults;
};

unsigned __stdcall workerEntry(void* parameter) noexcept {
    std::unique_ptr<WorkerJob> job(static_cast<WorkerJob*>(parameter));
    try {
        ScopedCom com(COINIT_MULTITHREADED);
        job->routine();
    } catch (...) {
        // Nothing may unwind out of a thread. The worker ends here and the program goes on: the window and
        // the other threads do not depend on what this one was doing.
        if (job->faults != nullptr) job->faults->reportFault("worker thread", currentExceptionText());
    }
    return 0;
}

// Waits for `handle` until `deadline` while dispatching the messages other threads send to this one (a
// worker's control call is such a message). Posted messages stay queued: the program is ending and no event
// should run now. True when the handle was signalled.
bool waitAnswering(HANDLE handle, DWORD deadline) {
    for (;;) {
        auto left = static_cast<LONG>(deadline - ::GetTickCount());
        DWORD r = ::MsgWaitForMultipleObjects(1, &handle, FALSE, left > 0 ? static_cast<DWORD>(left) : 0,
                                              QS_SENDMESSAGE);
        if (r == WAIT_OBJECT_0) return true;
        if (r != WAIT_OBJECT_0 + 1) return false;
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

}  // namespace

bool Win32Threads::start(std::function<void()> routine) {
    if (!routine) return false;
    auto job = std::make_unique<WorkerJob>(WorkerJob{std::move(routine), faults_});
    // Checked under the lock: stopAndJoin raises the signal before it takes the list, so every worker that
    // starts is either joined or refused.
    std::lock_guard lock(mu_);
    if (stop_.requested()) return false;
    auto h = ::_beginthreadex(nullptr, 0, &workerEntry, job.get(), 0, nullptr);
    if (h == 0) return false;
    job.release();  // the worker owns it now
    workers_.emplace_back(reinterpret_cast<HANDLE>(h));
    return true;
}

void Win32Threads::runSideBySide(std::size_t count, const std::function<void()>& work) {
    xl::runSideBySide(count, work, [this] { return !stop_.requested(); });
}

bool Win32Threads::stopAndJoin(DWORD timeoutMs) {
    stop_.request();
    std::vector<UniqueHandle> workers;
    {
        std::lock_guard lock(mu_);
        workers.swap(workers_);
    }
    DWORD deadline = ::GetTickCount() + timeoutMs;
    bool all = true;
    for (UniqueHandle& worker : workers) all = waitAnswering(worker.get(), deadline) && all;
    return all;
}

}  // namespace xl::win32
