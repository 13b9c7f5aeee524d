// The program-wide "please stop" flag: set once when the program ends. Workers poll it between steps;
// services that block (a process wait, a network read) can register a callback that unblocks them when it is
// raised.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "app/fault.h"
#include "app/host.h"

namespace xl::win32 {

class StopSignal {
  public:
    bool requested() const noexcept { return requested_.load(); }

    // Where a failing callback is reported; set once, before the stop can be requested.
    void reportFaultsTo(Window& window) noexcept { faults_ = &window; }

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
                // The program is ending: the fault is logged, and the other callbacks still run so that no
                // blocked call is left waiting.
                if (faults_ != nullptr) faults_->reportFault("stop request", currentExceptionText());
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
    Window* faults_ = nullptr;
    std::mutex mu_;
    std::vector<std::function<void()>> callbacks_;
};

}  // namespace xl::win32
