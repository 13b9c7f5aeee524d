// The restore button on page 1: puts the services back as the service record has them.
#pragma once

#include "app/host.h"
#include "app/program_state.h"
#include "services/service_run.h"

namespace xl {

// Every recorded service that differs from the record gets its recorded start type and delayed flag back,
// and one that ran before and does not run now is started; nothing is stopped, and a service already as
// recorded is not touched. One row "正在恢复" + display name per service in 列表框1, then a message with the
// number of services that failed, each named with its error. Services as recorded leave the record, failed
// ones stay for a later click; an empty record is deleted. A record that cannot be read or trusted is never
// applied: a box says what is wrong and where. Another optimisation or restore running on the machine stops
// it before anything is read. A click while a service run is in progress starts nothing. The starts go side
// by side on `threads`, each after the recorded services it depends on.
ServiceRunResult onRestoreButtonClick(Controls& controls, Window& window, ServiceManager& manager,
                                      Threads& threads, Files& files, System& system, Dialogs& dialogs,
                                      ProgramState& state);

// The restore button is usable exactly while a record exists; set once the window is there.
void updateRestoreButton(Controls& controls, Files& files, System& system);

// The final message of a restore: the number of services that could not be put back, and each with its error.
std::string restoreDoneMessage(const ServiceRunResult& result);

}  // namespace xl
