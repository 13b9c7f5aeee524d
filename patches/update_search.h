// Asks the update agent for the software updates that are missing on this machine.
#pragma once

#include <cstdint>
#include <vector>

#include "app/automation_object.h"
#include "app/host.h"
#include "app/program_state.h"

namespace xl {

struct SearchOutcome {
    enum class Status {
        Done,              // the agent answered; the records found were appended
        AgentUnavailable,  // the agent object could not be created (the user has been told in a message box)
        SearchFailed,      // the agent could not search (no connection to the update service, say)
        Interrupted,       // the window was closed while the search ran
    };
    Status status = Status::Done;
    std::uint32_t errorCode = 0;  // the platform's code when the search did not complete, 0 if not known
};

// Appends one record per missing software update that offers a download address, in the agent's order;
// records already in `records` stay in front. Lets the window process its events between the long steps.
SearchOutcome searchMissingUpdates(Automation& automation, Window& window, Dialogs& dialogs,
                                   std::vector<PatchRecord>& records);

// The search's criteria: the software updates not yet installed.
inline constexpr std::string_view kMissingUpdatesCriteria = "IsInstalled=0 and Type='Software'";

// Where a record's file comes from: the first download content of the first member of the update's bundle;
// empty when any step yields nothing.
std::string firstDownloadAddress(AutomationObject& update);

// True when the agent says the machine waits for a restart to finish updates installed before; false when it
// says not, or cannot say.
bool restartPending(Automation& automation);

}  // namespace xl
