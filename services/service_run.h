// What the optimisation and the restore share: the guard that keeps their runs apart, how an outcome is
// counted, and the line that reports failures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// What one step of a service run came to.
enum class StepOutcome {
    Done,       // the service manager made the change
    AlreadySo,  // the service was already as wanted (or is not there): nothing was asked of it
    Failed,     // the change was refused or the state could not be read: `error`
};

struct ServiceStepResult {
    std::string keyName;
    std::string row;  // the progress row the step showed
    StepOutcome outcome = StepOutcome::Done;
    std::uint32_t error = 0;  // Failed: the Windows error code
    bool operator==(const ServiceStepResult&) const = default;
};

// What an optimisation or a restore did, for whoever shows it: the window's box, the console's output.
struct ServiceRunResult {
    enum class Status {
        NotRun,    // nothing was changed: the box `problem` said why (another run, the record)
        Stopped,   // the window closed during the run: the services not yet reached were left alone
        Finished,  // every step was taken
    };
    Status status = Status::NotRun;
    std::string problem;
    std::uint32_t connectError = 0;        // the service manager could not be reached: no step could be taken
    std::vector<ServiceStepResult> steps;  // in run order
    bool recordWritten = true;             // false: the record could not be updated after the run

    int failures() const;
    bool changedAny() const;  // some step was Done
};

// Takes the machine-wide lock for a run. nullptr when another optimisation or restore holds it, or the lock
// cannot be had: then the run changes nothing and `problem` holds the box's text.
std::unique_ptr<ServiceRunLock> lockServiceRuns(ServiceManager& manager, std::string& problem);

// The answers that leave the service as wanted: no such service here (1060; most of these services are gone
// from newer Windows), a stop sent to a stopped service (1062), a start sent to a running one (1056).
bool reachedWantedState(std::uint32_t error);

// The final message's text, with the number of failed steps on a second line when there are any.
std::string withFailures(std::string_view message, int failures);

// Turns the program's restore button on exactly when there is a record to restore from.
void showRestoreAvailable(Controls& controls, bool available);

}  // namespace xl
