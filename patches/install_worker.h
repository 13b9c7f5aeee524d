// The installation worker: runs on its own thread, started by the scan button when it reads "下载并安装".
#pragma once

#include <array>
#include <string>

#include "app/host.h"
#include "app/program_state.h"
#include "window/definition.h"

namespace xl {

// The five patch controls, in the order the worker disables and enables them.
inline constexpr std::array<ControlId, 5> kPatchControls{
    ctl::按钮_检测漏洞, ctl::按钮_全部选中, ctl::按钮_全部不选中, ctl::按钮_反选, ctl::列表框_漏洞显示};

// The whole body of the worker thread. For every checked row of the patch list, in row order: downloads the
// row's installer into "C:\TEMP", checks its signature and signer (patches/trusted_signer.h) and installs it
// silently, waiting for it to end. Then empties the list, shows the final status and turns the scan button
// back into a scan button. The five patch controls stay disabled meanwhile. When the program is ending it
// stops between chunks and between rows. state.workerRunning is false again when it returns, and already
// before the controls are enabled.
void installCheckedPatches(Host& host, ProgramState& state);

// The final status of a run in which `failures` checked rows were not installed.
std::string installDoneText(int failures);

}  // namespace xl
