// Processes are not started: each run is recorded and answered by the test's script (started, exit code 0
// without one).
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "app/host.h"

namespace xl::fake {

class Failures;

class FakeProcesses final : public Processes {
  public:
    explicit FakeProcesses(const Failures& failures) : failures_(failures) {}

    std::vector<RunRequest> runs() const;  // every request, failed ones too, in order
    // Answers every run from now on; called on the running thread, outside the fake's locks.
    void onRun(std::function<RunResult(const RunRequest&)> answer);

    RunResult run(const RunRequest& request) override;

  private:
    const Failures& failures_;
    mutable std::mutex mu_;
    std::vector<RunRequest> runs_;
    std::function<RunResult(const RunRequest&)> answer_;
};

}  // namespace xl::fake
