// The patch page's scan button: scans for missing updates, or starts the installation worker.
#pragma once

#include <string_view>

#include "app/host.h"
#include "app/program_state.h"

namespace xl {

void onScanButtonClick(Host& host, ProgramState& state);

// After the scan's count when Windows already waits for a restart to finish earlier updates (the agent's
// word; state.restartPending keeps it).
inline constexpr std::string_view kRestartPendingText = "\r\n系统正等待重新启动以完成此前安装的更新。";

}  // namespace xl
