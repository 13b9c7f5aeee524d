// The restore button on page 1: puts the services back as the service record has them.
#pragma once

#include "app/host.h"
#include "app/program_state.h"

namespace xl {

// Every recorded service gets its recorded start type and delayed flag back, and one that ran before and
// does not run now is started; nothing is stopped. One row "正在恢复" + display name per service in 列表框1,
// then a message with the number of services that failed. Restored services leave the record, failed ones
// stay for a later click; an empty record is deleted. A record that cannot be read is never applied: a box
// says what is wrong and where. A click while a service run is in progress starts nothing.
void onRestoreButtonClick(Controls& controls, Window& window, ServiceManager& manager, Files& files,
                          System& system, Dialogs& dialogs, ProgramState& state);

// The restore button is usable exactly while a record exists; set once the window is there.
void updateRestoreButton(Controls& controls, Files& files, System& system);

// The final message of a restore in which `failures` services could not be put back.
std::string restoreDoneMessage(int failures);

}  // namespace xl
