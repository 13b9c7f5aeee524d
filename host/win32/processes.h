// Starting programs. A hidden program gets no window and no console. Waiting ends early when the program is
// ending: the started program is then left to finish on its own.
#pragma once

#include "app/host.h"
#include "host/win32/stop_signal.h"

namespace xl::win32 {

class Win32Processes final : public Processes {
  public:
    explicit Win32Processes(StopSignal& stop) : stop_(stop) {}
    RunResult run(const RunRequest& request) override;

  private:
    StopSignal& stop_;
};

}  // namespace xl::win32
