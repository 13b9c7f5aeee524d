// One checked row of the patch list, as the installation worker takes it: the update it came from found in
// the agent's list, then either the page's own path (download, signature and signer, the agent's acceptance
// of the file as that update's own, the silent installer) or the agent's own download and installation.
#pragma once

#include <string_view>

#include "app/host.h"
#include "app/program_state.h"
#include "patches/run_agent.h"

namespace xl {

// The folder the page downloads into.
inline constexpr std::string_view kPatchFolder = "C:\\TEMP";

// What became of row `row` (from 0). folderHeld: the folder exists, is no link to another place, and cannot
// be replaced while the row runs. A file that may not run is deleted, and the reason says so when it cannot
// be.
PatchOutcome installRow(Host& host, ProgramState& state, RunAgent& agent, int row, bool folderHeld);

}  // namespace xl
