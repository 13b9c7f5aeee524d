#include "services/restore.h"

#include "services/record_file.h"
#include "services/service_run.h"
#include "services/tables.h"
#include "window/definition.h"

namespace xl {

namespace {

constexpr std::uint32_t kErrorStyle = 0x10;  // MB_ICONERROR

// The start type and delayed flag first, so a service that was disabled by the optimisation can start.
// Only a service that ran before and has stopped since is started: one that runs now is left alone.
std::uint32_t restoreOne(ServiceSession& session, const RecordedService& recorded) {
    const std::uint32_t error =
        session.setStartType(recorded.keyName, recorded.state.startType, recorded.state.delayed);
    if (error != 0 || !recorded.state.running) return error;
    ServiceState now;
    if (const std::uint32_t queried = session.query(recorded.keyName, now); queried != 0) return queried;
    return now.running ? 0 : session.start(recorded.keyName);
}

}  // namespace

std::string restoreDoneMessage(int failures) {
    return withFailures("恢复完毕！请稍后重启您的计算机", failures);
}

void updateRestoreButton(Controls& controls, Files& files, System& system) {
    showRestoreAvailable(controls, readRecordFile(files, system, false).status != RecordFile::Status::Absent);
}

void onRestoreButtonClick(Controls& controls, Window& window, ServiceManager& manager, Files& files,
                          System& system, Dialogs& dialogs, ProgramState& state) {
    ServiceRunGuard guard(state, &ProgramState::restoreRunning);
    if (!guard.entered()) return;

    window.processPendingEvents();
    const RecordFile record = readRecordFile(files, system, false);
    if (window.closing()) return;
    if (record.status == RecordFile::Status::Absent) {
        showRestoreAvailable(controls, false);  // moved away since the window opened
        return;
    }
    if (record.status != RecordFile::Status::Present) {
        dialogs.messageBox(unusableRecordMessage(record), kErrorStyle, "错误：");
        return;
    }

    std::uint32_t connectError = 0;
    const std::unique_ptr<ServiceSession> session = manager.connect(connectError);
    if (!session && connectError == 0) connectError = 1;

    std::vector<RecordedService> remaining;
    int failures = 0;
    bool closed = false;
    for (const RecordedService& recorded : record.services) {
        if (!closed) {
            window.processPendingEvents();
            closed = window.closing();
        }
        // Once the window is closing, the services not yet reached stay recorded as they were.
        if (closed) {
            remaining.push_back(recorded);
            continue;
        }
        controls.listBoxAdd(ctl::列表框1,
                            "正在恢复" + std::string(findService(recorded.keyName)->displayName));
        const std::uint32_t error = session ? restoreOne(*session, recorded) : connectError;
        if (!reachedWantedState(error)) {
            remaining.push_back(recorded);
            ++failures;
        }
    }

    const bool written = writeRecordFile(files, record, remaining);
    if (closed) return;
    showRestoreAvailable(controls, !written || !remaining.empty());
    if (!written)
        dialogs.messageBox("无法更新服务设置记录：\n" + record.path + "\n其中已恢复的服务下次会再恢复一次。",
                           kErrorStyle, "错误：");
    dialogs.messageBox(restoreDoneMessage(failures), 0);
}

}  // namespace xl
