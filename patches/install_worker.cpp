#include "patches/install_worker.h"

#include <optional>
#include <string>
#include <vector>

#include "app/text_rules.h"
#include "patches/download.h"
#include "patches/install_command.h"
#include "patches/patch_file_name.h"
#include "patches/trusted_signer.h"

namespace xl {

namespace {

constexpr std::string_view kFolder = "C:\\TEMP";

// One checked row: download, check the signature, install. True when the patch was installed.
// folderHeld: the folder exists, is no link to another place, and cannot be replaced while the row runs.
// refused: gets the name of a valid signer that is not trusted.
bool installRow(Host& host, ProgramState& state, int row, bool folderHeld,
                std::vector<std::string>& refused) {
    const std::vector<PatchRecord>& records = state.g_patchRecords;
    // A row without a record (the list and the records always match, but the worker never trusts that), an
    // address whose last segment is no plain file name, or a folder that may lead elsewhere fails like a file
    // that cannot be opened: nothing is ever written outside the folder.
    // A name too long for its installer to be started from the folder fails the same way, before anything is
    // fetched.
    std::optional<std::string> name;
    if (row < static_cast<int>(records.size()))
        name = patchFileName(records[static_cast<std::size_t>(row)].downloadUrl);
    const std::string path = std::string(kFolder) + "\\" + name.value_or("");
    if (!name || !folderHeld || !startablePath(path)) {
        host.dialogs.messageBox("不能打开本地的文件!", 0);
        return false;
    }
    const std::string& url = records[static_cast<std::size_t>(row)].downloadUrl;
    // A type the system has no silent installer for is not fetched at all.
    std::optional<RunRequest> command = installCommand(path, host.system.systemFolder());
    if (!command) return false;

    DownloadServices services{host.internet, host.files,   host.system,
                              host.controls, host.dialogs, host.threads};
    if (downloadPatchFile(url, path, services, state) == -1) {
        host.files.deleteFile(path);  // whatever an earlier run left under this name goes too
        return false;
    }
    if (host.threads.stopRequested()) return false;

    // Nothing downloaded runs unless its signature is valid and its signer trusted; a file that fails does
    // not stay. The file is held from the check until the installer has ended, so the file checked is the
    // file that runs.
    FileNo held = host.files.holdUnchanged(path);
    const Signature signature = held != 0 ? host.files.checkSignature(path) : Signature{};
    if (held == 0 || !signerTrusted(signature, host.registry)) {
        if (held != 0) {
            host.files.close(held);
            if (signature.status == 0) refused.push_back(signerName(signature));
        }
        host.files.deleteFile(path);
        return false;
    }
    host.controls.setCaption(ctl::标签_状态,
                             "正在安装第" + text::numberToText(state.g_currentPatchNo) + "个补丁...");
    const RunResult result = host.processes.run(*command);
    host.files.close(held);
    // A file whose installer could not be started would only lie there for nobody: it goes.
    if (!result.started) host.files.deleteFile(path);
    return installSucceeded(result);
}

// The worker counts as running until this is told otherwise, on every way out of the run.
class RunningFlag {
  public:
    explicit RunningFlag(std::atomic<bool>& running) : running_(running) {}
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;
    ~RunningFlag() { running_ = false; }
    void clear() { running_ = false; }

  private:
    std::atomic<bool>& running_;
};

}  // namespace

std::string installDoneText(int failures) {
    std::string message = "补丁安装完毕,请尽快重新启动您的计算机.";
    // Appended on the same line: the label has room for two lines and the message already wraps once.
    if (failures > 0) message += "其中" + text::numberToText(failures) + "个补丁安装失败.";
    return message;
}

void installCheckedPatches(Host& host, ProgramState& state) {
    RunningFlag running(state.workerRunning);
    Controls& controls = host.controls;
    for (ControlId c : kPatchControls) controls.setDisabled(c, true);

    const int rows = controls.reportRowCount(ctl::列表框_漏洞显示);
    int failures = 0;
    std::vector<std::string> refusedSigners;
    for (int i = 1; i <= rows; ++i) {
        // The program is ending: the worker stops between rows and touches nothing more. An installer that
        // is already running is left to finish on its own.
        if (host.threads.stopRequested()) return;
        state.g_currentPatchNo = i;
        if (controls.reportCheckState(ctl::列表框_漏洞显示, i - 1) != 1) continue;
        // Made if missing (an existing folder is fine) and held for the row.
        FileNo folder = host.files.holdFolder(kFolder);
        if (!installRow(host, state, i - 1, folder != 0, refusedSigners)) ++failures;
        if (folder != 0) host.files.close(folder);
    }
    if (host.threads.stopRequested()) return;

    controls.reportDeleteAllRows(ctl::列表框_漏洞显示);
    controls.setCaption(ctl::标签_状态, installDoneText(failures) + refusedSignersText(refusedSigners));
    controls.setCaption(ctl::按钮_检测漏洞, "检测系统漏洞");
    // Finished before the controls come back: a click on the enabled button must find no worker running.
    running.clear();
    for (ControlId c : kPatchControls) controls.setDisabled(c, false);
}

}  // namespace xl
