// The update agent as the installation worker uses it. The scan's objects belong to the window's thread, so
// the worker opens a session of its own and asks the agent again for the missing updates, from what the agent
// already knows (this search does not go online), to find the update each checked row came from. The agent
// then checks that a downloaded file is that update's own, and downloads and installs itself what the page
// cannot run.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "app/automation_object.h"
#include "app/host.h"
#include "app/program_state.h"

namespace xl {

class RunAgent {
  public:
    explicit RunAgent(Automation& automation) : automation_(automation) {}

    enum class Lookup {
        Found,
        AgentUnavailable,  // no session, or its search failed
        NotListed,         // the agent lists no update with the record's title
        AddressDiffers,    // it does, but the file it names is not the record's
    };
    struct Found {
        Lookup lookup = Lookup::AgentUnavailable;
        std::uint32_t error = 0;  // the agent's code when it was unavailable, 0 if not known
        AutomationObject update;  // the update the row lists
        AutomationObject member;  // its first bundled update, whose first file the record names
        bool oneFile = false;     // the update is that one member with that one file
    };
    // The update whose title and first download address are the record's.
    Found find(const PatchRecord& record);

    // Hands the file at `path` to the agent as the member's download (CopyToCache): 0 when the agent accepts
    // it as exactly the file that update downloads on this machine, else the agent's code (kNotChecked when
    // it gives none). Nothing but the agent's acceptance counts.
    std::uint32_t bind(AutomationObject& member, std::string_view path);

    enum class Stage { Download, Install };
    struct Installation {
        bool installed = false;
        bool restartNeeded = false;
        Stage failedAt = Stage::Download;
        std::uint32_t error = 0;  // the agent's code for a failure, 0 if it gave none
    };
    // The agent downloads and installs the update itself. `stage` is told before each step and answers
    // whether to go on (false once the program is ending: nothing further is asked of the agent).
    Installation install(AutomationObject& update, const std::function<bool(Stage)>& stage);

  private:
    bool open();

    Automation& automation_;
    bool opened_ = false;  // open() has run; ready_ tells whether it succeeded
    bool ready_ = false;
    std::uint32_t openError_ = 0;
    AutomationObject session_;
    AutomationObject result_;
    int count_ = 0;
};

// The code bind() gives when the agent refused without one.
inline constexpr std::uint32_t kNotChecked = 0x80004005;  // E_FAIL

}  // namespace xl
