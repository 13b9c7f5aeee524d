// The restore's service starts, side by side. A start returns only once the service's process is up, and a
// restore asks for dozens of them: one after another they add up to seconds. Each start here is asked on one
// of a few workers as soon as the services it depends on have had their own steps, so starts that do not
// depend on one another overlap, and a service never starts before the ones it needs. The answers come back
// by the services' positions in the run, whatever order the starts end in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/host.h"

namespace xl {

class ServiceStarts {
  public:
    // At most this many starts are asked at once: enough to overlap what each start costs outside the
    // manager, few enough that a manager which starts one service at a time (Wine's does) queues none of them
    // for long.
    static constexpr std::size_t kWorkers = 4;

    // One position a service of the run. `waitsFor[i]`: the positions whose steps must be over before i's
    // start is asked (the services i depends on). A dependency that would close a circle is left out: no
    // order starts a circle, and the manager answers such a start itself.
    ServiceStarts(ServiceSession& session, Threads& threads, std::vector<std::vector<std::size_t>> waitsFor);
    // Waits for the starts being asked; those queued and not yet asked are never asked.
    ~ServiceStarts();
    ServiceStarts(const ServiceStarts&) = delete;
    ServiceStarts& operator=(const ServiceStarts&) = delete;

    // The step at `position` is over but for its start, which is asked once what it waits for is over.
    void start(std::size_t position, std::string key);
    // The step at `position` is over and needs no start: whatever waits for it may go.
    void settle(std::size_t position);

    // Waits until every start queued has been answered, calling `meanwhile` every few tens of milliseconds
    // (the run's thread keeps its window answering). When no worker could be had, this thread asks the starts
    // itself. A position neither started nor settled by now is taken as settled. The answers by position: the
    // start's error code (0: started), nothing where no start was asked. An exception a start threw is thrown
    // here once the others have been answered.
    std::vector<std::optional<std::uint32_t>> finish(const std::function<void()>& meanwhile);

  private:
    struct Queue;
    void addWorker();

    std::shared_ptr<Queue> queue_;  // shared with the workers, which may outlive this object by a moment
    Threads& threads_;
    std::size_t workers_ = 0;
    bool noMoreWorkers_ = false;
};

}  // namespace xl
