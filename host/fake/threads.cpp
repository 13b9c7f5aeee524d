/*
 * Runs routines on real threads and counts those still running. A worker lowers the count and then
 * wakes the UI thread, whose join() pumps until the count is zero and only then joins the threads.
 */
#include "host/fake/threads.h"

#include "app/side_by_side.h"
#include "host/fake/failures.h"
#include "host/fake/ui_thread.h"

namespace xl::fake {

FakeThreads::~FakeThreads() {
    stop_ = true;
    joinEnded();
}

bool FakeThreads::start(std::function<void()> routine) {
    if (failures_.fails(HostCall::ThreadStart)) return false;
    std::lock_guard lock(mu_);
    // Counted before the thread exists, so join() cannot see zero while a started routine is still
    // to run.
    ++running_;
    workers_.emplace_back([this, routine = std::move(routine)] {
        routine();
        {
            std::lock_guard lock(mu_);
            --running_;
        }
        ui_.wake();
    });
    return true;
}

void FakeThreads::runSideBySide(std::size_t count, const std::function<void()>& work) {
    xl::runSideBySide(count, work, [this] { return !stop_ && !failures_.fails(HostCall::ThreadStart); });
}

void FakeThreads::join(const std::function<void()>& pump) {
    ui_.pumpUntil(pump, [this] {
        std::lock_guard lock(mu_);
        return running_ == 0;
    });
    joinEnded();
}

void FakeThreads::joinEnded() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mu_);
        // Taken out under the lock but joined without it: an ending worker needs the same mutex to
        // lower the count, and holding it here would deadlock.
        workers.swap(workers_);
    }
    for (std::thread& t : workers)
        if (t.joinable()) t.join();
}

}  // namespace xl::fake
