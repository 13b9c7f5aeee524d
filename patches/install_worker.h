// The installation worker: runs on its own thread, started by the scan button when it reads "下载并安装".
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "app/host.h"
#include "app/program_state.h"
#include "window/definition.h"

namespace xl {

// The five patch controls, in the order the worker disables and enables them.
inline constexpr std::array<ControlId, 5> kPatchControls{
    ctl::按钮_检测漏洞, ctl::按钮_全部选中, ctl::按钮_全部不选中, ctl::按钮_反选, ctl::列表框_漏洞显示};

// The whole body of the worker thread. For every checked row of the patch list, in row order: finds the
// update the row came from in the agent's own list (patches/run_agent.h). An update of one file the page can
// run silently is downloaded into "C:\TEMP", its signature and signer checked (patches/trusted_signer.h),
// handed to the agent, which accepts only that update's own file, and installed, waiting for it to end; any
// other update the agent downloads and installs itself. Then empties the list, shows the final status (and a
// box when Windows must restart), keeps each row's outcome in state.patchOutcomes and turns the scan button
// back into a scan button. The five patch controls stay disabled meanwhile. When the program is ending it
// stops between chunks and between rows. state.workerRunning is false again when it returns, and already
// before the controls are enabled.
void installCheckedPatches(Host& host, ProgramState& state);

// Added to the final status when an installed update takes effect only after a restart.
inline constexpr std::string_view kRestartNeededText = "部分补丁须重新启动计算机后才能生效.";
// The box at the end of such a run. Nothing restarts the machine by itself.
inline constexpr std::string_view kRestartNeededBox =
    "已安装的补丁须重新启动计算机后才能生效。请保存您的工作，然后重新启动计算机。";

// The final status of a run with these outcomes: the restart it needs, and each failed row with its reason.
std::string installDoneText(std::span<const PatchOutcome> outcomes);

}  // namespace xl
