// Workers are real threads. The UI thread waits for them only while it keeps pumping, so a worker that asks
// the window for something (a message box) is answered even while the program ends.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/host.h"

namespace xl::fake {

class Failures;
class UiThread;

class FakeThreads final : public Threads {
  public:
    FakeThreads(const Failures& failures, UiThread& ui) : failures_(failures), ui_(ui) {}
    ~FakeThreads();  // asks the workers to stop and waits for them (without pumping: join() them first)
    FakeThreads(const FakeThreads&) = delete;
    FakeThreads& operator=(const FakeThreads&) = delete;

    void requestStop() { stop_ = true; }
    // Waits until every worker has ended, running `pump` on the UI thread meanwhile.
    void join(const std::function<void()>& pump);

    bool start(std::function<void()> routine) override;
    bool stopRequested() const override { return stop_; }
    // Each helper is a thread start: the ThreadStart failure switch keeps it from starting.
    void runSideBySide(std::size_t count, const std::function<void()>& work) override;

  private:
    void joinEnded();

    const Failures& failures_;
    UiThread& ui_;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::vector<std::thread> workers_;
    int running_ = 0;
};

}  // namespace xl::fake
