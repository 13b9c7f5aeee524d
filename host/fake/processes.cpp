/*
 * Records each run request, then answers it from the scripted failures, the test's own answer or a
 * default success, in that order.
 */
#include "host/fake/processes.h"

#include "host/fake/failures.h"

namespace xl::fake {

namespace {
constexpr std::uint32_t kFileNotFound = 2;
}  // namespace

std::vector<RunRequest> FakeProcesses::runs() const {
    std::lock_guard lock(mu_);
    return runs_;
}

void FakeProcesses::onRun(std::function<RunResult(const RunRequest&)> answer) {
    std::lock_guard lock(mu_);
    answer_ = std::move(answer);
}

RunResult FakeProcesses::run(const RunRequest& request) {
    std::function<RunResult(const RunRequest&)> answer;
    {
        std::lock_guard lock(mu_);
        runs_.push_back(request);
        // Copied so that it can run unlocked and may itself call runs() or onRun().
        answer = answer_;
    }
    if (failures_.fails(HostCall::Run, request.commandLine)) return {false, 0, kFileNotFound};
    if (answer) return answer(request);
    return {true, 0, 0};
}

}  // namespace xl::fake
