// What a bound routine is handed: the host and the program's state.
#pragma once

#include "app/host.h"
#include "app/program_state.h"

namespace xl {

struct Program {
    Host& host;
    ProgramState& state;
};

}  // namespace xl
