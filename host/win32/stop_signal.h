// The program-wide "please stop" flag: set once when the program ends. Workers poll it between steps;
// services that block (a process wait, a network read) can register a callback that unblocks them when it is
// raised.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace xl::win32 {

class StopSignal {
  public:
    bool requested() const noexcept { return requested_.load(); }

    void request() {
        if (requested_.exchange(true)) return;
        std::vector<std::function<void()>> callbacks;
        {
            std::lock_guard lock(mu_);
            callbacks.swap(callbacks_);
        }
        for (auto& callback : callbacks) {
            try {
                callback();
            } catch (...) {
                // A callback that fails must not keep the others from running.
            }
        }
    }

    // Runs `callback` when the stop is requested (at once when it already was).
    void onRequest(std::function<void()> callback) {
        {
            std::lock_guard lock(mu_);
            if (!requested_) {
                callbacks_.push_back(std::move(callback));
                return;
            }
        }
        callback();
    }

  private:
    std::atomic<bool> requested_{false};
    std::mutex mu_;
    std::vector<std::function<void()>> callbacks_;
};

}  // namespace xl::win32
