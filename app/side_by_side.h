// One job shared out over several threads at once, for work that is mostly waiting on the system (deleting a
// long list of files): how both hosts' Threads::runSideBySide run it, so that the threads it starts are
// joined before it returns and a fault on any of them reaches the caller instead of ending the program.
#pragma once

#include <cstddef>
#include <functional>

namespace xl {

// Runs `work` on the calling thread and on up to `count - 1` helper threads at once, and returns once every
// one of them has returned. `work` takes its share of the job itself until none is left (the job is split by
// the work, not here). `mayStart` (which does not throw) is asked before each helper: a helper that may not
// or cannot start leaves its share to the threads there are. The first exception `work` throws, on any
// thread, is thrown here once all have returned.
void runSideBySide(std::size_t count, const std::function<void()>& work,
                   const std::function<bool()>& mayStart);

}  // namespace xl
