#include "host/fake/ui_thread.h"

namespace xl::fake {

void UiThread::post(std::function<void()> job) {
    {
        std::lock_guard lock(mu_);
        jobs_.push_back(std::move(job));
        ++generation_;
    }
    changed_.notify_all();
}

void UiThread::wake() {
    {
        std::lock_guard lock(mu_);
        ++generation_;
    }
    changed_.notify_all();
}

void UiThread::runPosted() {
    for (;;) {
        std::vector<std::function<void()>> jobs;
        {
            std::lock_guard lock(mu_);
            jobs.swap(jobs_);
        }
        if (jobs.empty()) return;
        for (auto& job : jobs) job();  // a job may post more: they run in the next round
    }
}

void UiThread::pumpUntil(const std::function<void()>& pump, const std::function<bool()>& done) {
    const bool onUi = current();
    for (;;) {
        std::uint64_t seen = 0;
        {
            std::lock_guard lock(mu_);
            seen = generation_;
        }
        // `done` is asked before the pump, so the last round also does what the workers left behind.
        const bool finished = done();
        if (onUi) pump();
        if (finished) return;
        std::unique_lock lock(mu_);
        changed_.wait(lock, [&] { return generation_ != seen; });
    }
}

}  // namespace xl::fake
