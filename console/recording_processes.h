// The installation worker starts its installers through this: each run is passed on and noted with the row
// the worker was on, so that the output can say which update was installed and which was not.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "app/host.h"

namespace xl::console {

struct NotedRun {
    int row = 0;  // 1-based, as the worker counts
    RunRequest request;
    RunResult result;
};

class RecordingProcesses final : public Processes {
  public:
    RecordingProcesses(Processes& processes, const std::atomic<int>& row)
        : processes_(processes), row_(row) {}

    RunResult run(const RunRequest& request) override {
        const int row = row_.load();
        const RunResult result = processes_.run(request);
        std::lock_guard lock(mu_);
        runs_.push_back({row, request, result});
        return result;
    }

    std::vector<NotedRun> runs() const {
        std::lock_guard lock(mu_);
        return runs_;
    }

  private:
    Processes& processes_;
    const std::atomic<int>& row_;
    mutable std::mutex mu_;
    std::vector<NotedRun> runs_;
};

}  // namespace xl::console
