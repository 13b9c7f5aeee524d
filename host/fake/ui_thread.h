// The fake's user-interface thread: the thread that made the fake host, which is the test's own thread.
//
// Workers never run window work themselves: they post it here (a message box to show) and the UI thread does
// it when it pumps, as a real message loop would. A UI thread that waits for workers (joinWorkers, the end of
// the process) keeps pumping, so a worker that waits for an answer is never stranded.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace xl::fake {

class UiThread {
  public:
    bool current() const { return std::this_thread::get_id() == id_; }

    // From any thread: `job` runs on the UI thread at its next pump, after the jobs posted before it.
    void post(std::function<void()> job);
    // Something a waiting pump looks at has changed (a worker ended).
    void wake();
    // UI thread: runs the posted jobs, in order.
    void runPosted();
    // UI thread: runs `pump` until `done` holds, then once more; sleeps between rounds until a post or a
    // wake. From another thread it only waits.
    void pumpUntil(const std::function<void()>& pump, const std::function<bool()>& done);

  private:
    const std::thread::id id_ = std::this_thread::get_id();
    std::mutex mu_;
    std::condition_variable changed_;
    std::uint64_t generation_ = 0;  // counts posts and wakes
    std::vector<std::function<void()>> jobs_;
};

}  // namespace xl::fake
