#include "patches/install_row.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/text_rules.h"
#include "patches/download.h"
#include "patches/install_command.h"
#include "patches/patch_file_name.h"
#include "patches/trusted_signer.h"
#include "window/definition.h"

namespace xl {

namespace {

constexpr std::uint32_t kNoSignature = 0x800B0100;  // TRUST_E_NOSIGNATURE
// An installer listed in a catalog of the system but not signed itself: what runs must carry its own
// signature, whose signer the rule can name and check.
constexpr const char* kCatalogOnly = "仅有编录签名(文件本身未签名)";

std::string hexCode(std::uint32_t code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(code));
    return buf;
}

// A reason with the agent's code after it, when there is one.
std::string withCode(std::string reason, std::uint32_t code) {
    return code == 0 ? reason : reason + "(" + hexCode(code) + ")";
}

// Why a downloaded installer may not run, in the status's words; empty when it may.
std::string signatureRefusal(const Signature& signature, Registry& registry) {
    if (signature.status == kNoSignature) return signature.catalogSigned ? kCatalogOnly : "未签名";
    if (signature.status != 0) return withCode("签名无效", signature.status);
    if (!signerTrusted(signature, registry)) return "签名者不受信任(" + signerName(signature) + ")";
    return {};
}

class Row {
  public:
    Row(Host& host, ProgramState& state, RunAgent& agent, int row)
        : host_(host), state_(state), agent_(agent), outcome_{.row = row + 1} {}

    // folderHeld: the folder exists, is no link to another place, and cannot be replaced while the row runs.
    PatchOutcome run(bool folderHeld) {
        const std::vector<PatchRecord>& records = state_.g_patchRecords;
        const int row = outcome_.row - 1;
        // A row without a record (the list and the records always match, but the worker never trusts that).
        if (row >= static_cast<int>(records.size())) return cannotOpenLocalFile();
        const PatchRecord& record = records[static_cast<std::size_t>(row)];

        RunAgent::Found found = agent_.find(record);
        switch (found.lookup) {
            case RunAgent::Lookup::Found:
                break;
            case RunAgent::Lookup::AgentUnavailable:
                return fail(withCode("无法向系统更新服务核对", found.error));
            case RunAgent::Lookup::NotListed:
                return fail("系统更新服务已不再列出此更新");
            case RunAgent::Lookup::AddressDiffers:
                return fail("下载地址不是系统更新服务给出的地址");
        }

        // An address whose last segment is no plain file name, or a folder that may lead elsewhere, fails
        // like a file that cannot be opened: nothing is ever written outside the folder. A name too long for
        // its installer to be started from the folder fails the same way, before anything is fetched.
        std::optional<std::string> name = patchFileName(record.downloadUrl);
        const std::string path = std::string(kPatchFolder) + "\\" + name.value_or("");
        std::optional<RunRequest> command;
        if (name) command = installCommand(path, host_.system.systemFolder());
        // Several files, or a type the page has no silent installer for: the agent's own work.
        if (!found.oneFile || (name && !command)) return throughAgent(found.update);
        if (!name || !folderHeld || !startablePath(path)) return cannotOpenLocalFile();
        return downloadAndRun(record.downloadUrl, path, *command, found.member);
    }

  private:
    PatchOutcome fail(std::string reason) {
        outcome_.reason = std::move(reason);
        return outcome_;
    }
    PatchOutcome cannotOpenLocalFile() {
        host_.dialogs.messageBox("不能打开本地的文件!", 0);
        return fail("不能打开本地的文件");
    }
    void status(std::string_view text) { host_.controls.setCaption(ctl::标签_状态, std::string(text)); }
    // A file that may not run goes; one that cannot be deleted is named, so nobody finds it there unawares.
    PatchOutcome refuse(const std::string& path, std::string reason) {
        if (!host_.files.deleteFile(path)) reason += ",且无法删除" + path;
        return fail(std::move(reason));
    }

    PatchOutcome downloadAndRun(const std::string& url, const std::string& path, const RunRequest& command,
                                AutomationObject& member) {
        DownloadServices services{host_.internet, host_.files,   host_.system,
                                  host_.controls, host_.dialogs, host_.threads};
        if (downloadPatchFile(url, path, services, state_) == -1) {
            host_.files.deleteFile(path);  // whatever an earlier run left under this name goes too
            return fail("下载失败");
        }
        if (host_.threads.stopRequested()) return refuse(path, "已停止");

        // Nothing downloaded runs unless its signature is valid, its signer trusted, and the agent accepts it
        // as the very file of the update the row came from: a signature says who made a file, not that it is
        // this update. The file is held from the checks until the installer has ended, so the file checked is
        // the file that runs.
        FileNo held = host_.files.holdUnchanged(path);
        if (held == 0) return refuse(path, "文件正被改动");
        std::string refusal = signatureRefusal(host_.files.checkSignature(path), host_.registry);
        if (refusal.empty()) {
            if (std::uint32_t error = agent_.bind(member, path); error != 0)
                refusal = withCode("文件与更新不符", error);
        }
        if (!refusal.empty()) {
            host_.files.close(held);
            return refuse(path, std::move(refusal));
        }
        status("正在安装第" + text::numberToText(state_.g_currentPatchNo) + "个补丁...");
        const RunResult result = host_.processes.run(command);
        host_.files.close(held);
        // A file whose installer could not be started would only lie there for nobody: it goes.
        if (!result.started)
            return refuse(path, "安装程序无法启动(错误" + std::to_string(result.error) + ")");
        if (!installSucceeded(result)) return fail("安装程序退出码" + std::to_string(result.exitCode));
        outcome_.installed = true;
        outcome_.restartNeeded = restartNeeded(result);
        return outcome_;
    }

    PatchOutcome throughAgent(AutomationObject& update) {
        const std::string n = text::numberToText(state_.g_currentPatchNo);
        RunAgent::Installation done = agent_.install(update, [&](RunAgent::Stage stage) {
            if (host_.threads.stopRequested()) return false;
            status(stage == RunAgent::Stage::Download ? "正在由系统更新服务下载第" + n + "个补丁..."
                                                      : "正在由系统更新服务安装第" + n + "个补丁...");
            return true;
        });
        if (!done.installed)
            return fail(withCode(
                done.failedAt == RunAgent::Stage::Download ? "系统更新服务下载失败" : "系统更新服务安装失败",
                done.error));
        outcome_.installed = true;
        outcome_.restartNeeded = done.restartNeeded;
        return outcome_;
    }

    Host& host_;
    ProgramState& state_;
    RunAgent& agent_;
    PatchOutcome outcome_;
};

}  // namespace

PatchOutcome installRow(Host& host, ProgramState& state, RunAgent& agent, int row, bool folderHeld) {
    return Row(host, state, agent, row).run(folderHeld);
}

}  // namespace xl
