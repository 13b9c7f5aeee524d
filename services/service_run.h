// What the optimisation and the restore share: the guard that keeps their runs apart, how an outcome is
// counted, and the line that reports failures.
#pragma once

#include <cstdint>
#include <string>

#include "app/host.h"
#include "app/program_state.h"

namespace xl {

// Marks a service run as in progress for its lifetime, however the run ends. A click that arrives through a
// pending-event point while either run is in progress starts nothing.
class ServiceRunGuard {
  public:
    ServiceRunGuard(ProgramState& state, bool ProgramState::*flag);
    ~ServiceRunGuard();
    ServiceRunGuard(const ServiceRunGuard&) = delete;
    ServiceRunGuard& operator=(const ServiceRunGuard&) = delete;

    bool entered() const { return flag_ != nullptr; }

  private:
    bool* flag_ = nullptr;
};

// The answers that leave the service as wanted: no such service here (1060; most of these services are gone
// from newer Windows), a stop sent to a stopped service (1062), a start sent to a running one (1056).
bool reachedWantedState(std::uint32_t error);

// The final message's text, with the number of failed steps on a second line when there are any.
std::string withFailures(std::string_view message, int failures);

// Turns the program's restore button on exactly when there is a record to restore from.
void showRestoreAvailable(Controls& controls, bool available);

}  // namespace xl
