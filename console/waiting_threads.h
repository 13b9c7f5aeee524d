// The console program's thread service: the host's own workers, counted, so that a verb can wait until the
// worker its routine started has ended before it reads the results. (The window never waits: its workers
// report through the controls while the user watches.)
#pragma once

#include <condition_variable>
#include <mutex>

#include "app/host.h"

namespace xl::console {

class WaitingThreads final : public Threads {
  public:
    explicit WaitingThreads(Threads& threads) : threads_(threads) {}

    bool start(std::function<void()> routine) override;
    bool stopRequested() const override { return threads_.stopRequested(); }
    // Over when it returns: nothing is left to wait for.
    void runSideBySide(std::size_t count, const std::function<void()>& work) override {
        threads_.runSideBySide(count, work);
    }

    // Returns once every worker started through this service has ended.
    void waitForWorkers();

  private:
    void ended();

    Threads& threads_;
    std::mutex mu_;
    std::condition_variable idle_;
    int running_ = 0;
};

}  // namespace xl::console
