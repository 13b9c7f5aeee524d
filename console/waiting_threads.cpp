#include "console/waiting_threads.h"

namespace xl::console {

bool WaitingThreads::start(std::function<void()> routine) {
    {
        std::lock_guard lock(mu_);
        ++running_;
    }
    // Counted down however the routine ends: the host catches what it throws at the thread's entry, and this
    // guard runs before that.
    struct Done {
        WaitingThreads* self;
        ~Done() { self->ended(); }
    };
    const bool started = threads_.start([this, routine = std::move(routine)] {
        Done done{this};
        routine();
    });
    if (!started) ended();
    return started;
}

void WaitingThreads::ended() {
    std::lock_guard lock(mu_);
    if (--running_ == 0) idle_.notify_all();
}

void WaitingThreads::waitForWorkers() {
    std::unique_lock lock(mu_);
    idle_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace xl::console
