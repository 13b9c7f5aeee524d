#include "services/restore.h"

#include "services/record_file.h"
#include "services/service_run.h"
#include "services/tables.h"
#include "window/definition.h"

namespace xl {

namespace {

constexpr std::uint32_t kErrorStyle = 0x10;  // MB_ICONERROR

// Puts back what differs from the record, as `now` has the service: the start type and delayed flag first,
// so a service that was disabled by the optimisation can start, then a start for a service that ran before
// and is stopped now. A service already as recorded is not touched: today's Windows refuses some changes even
// to administrators, and a refusal of a change that is not needed must not keep the service in the record.
std::string restoreRow(const RecordedService& recorded) {
    return "正在恢复" + std::string(findService(recorded.keyName)->displayName);
}

ServiceStepResult restoreOne(ServiceSession* session, std::uint32_t connectError,
                             const RecordedService& recorded, const ServiceSession::Answer& now) {
    ServiceStepResult step{recorded.keyName, restoreRow(recorded)};
    auto fail = [&](std::uint32_t error) {
        step.outcome = StepOutcome::Failed;
        step.error = error;
        return step;
    };
    if (!session) return fail(connectError);
    if (now.error == 1060) {  // removed since: nothing left to put back
        step.outcome = StepOutcome::AlreadySo;
        return step;
    }
    if (now.error != 0) return fail(now.error);

    const ServiceState& wanted = recorded.state;
    bool changed = false;
    const bool typeDiffers =
        now.state.startType != wanted.startType ||
        (wanted.startType == StartType::Automatic && now.state.delayed != wanted.delayed);
    if (typeDiffers) {
        const std::uint32_t error = session->setStartType(recorded.keyName, wanted.startType, wanted.delayed);
        if (!reachedWantedState(error)) return fail(error);
        changed = error == 0;
    }
    if (wanted.running && !now.state.running) {
        const std::uint32_t error = session->start(recorded.keyName);
        if (!reachedWantedState(error)) return fail(error);
        changed = changed || error == 0;
    }
    step.outcome = changed ? StepOutcome::Done : StepOutcome::AlreadySo;
    return step;
}

}  // namespace

std::string restoreDoneMessage(const ServiceRunResult& result) {
    std::string text = withFailures("恢复完毕！请稍后重启您的计算机", result.failures());
    for (const ServiceStepResult& step : result.steps)
        if (step.outcome == StepOutcome::Failed)
            text += "\n未能恢复：" + std::string(findService(step.keyName)->displayName) + "（" +
                    step.keyName + "），错误 " + std::to_string(step.error);
    return text;
}

void updateRestoreButton(Controls& controls, Files& files, System& system) {
    showRestoreAvailable(controls, readRecordFile(files, system, false).status != RecordFile::Status::Absent);
}

ServiceRunResult onRestoreButtonClick(Controls& controls, Window& window, ServiceManager& manager,
                                      Files& files, System& system, Dialogs& dialogs, ProgramState& state) {
    ServiceRunResult result;
    ServiceRunGuard guard(state, &ProgramState::restoreRunning);
    if (!guard.entered()) return result;

    window.processPendingEvents();
    const std::unique_ptr<ServiceRunLock> lock = lockServiceRuns(manager, result.problem);
    if (!lock) {
        dialogs.messageBox(result.problem, kErrorStyle, "错误：");
        return result;
    }
    const RecordFile record = readRecordFile(files, system, false);
    if (window.closing()) return result;
    if (record.status == RecordFile::Status::Absent) {
        showRestoreAvailable(controls, false);  // moved away since the window opened
        result.status = ServiceRunResult::Status::Finished;
        return result;
    }
    if (record.status != RecordFile::Status::Present) {
        result.problem = unusableRecordMessage(record);
        dialogs.messageBox(result.problem, kErrorStyle, "错误：");
        return result;
    }

    std::uint32_t connectError = 0;
    const std::unique_ptr<ServiceSession> session = manager.connect(connectError);
    if (!session && connectError == 0) connectError = 1;
    if (!session) result.connectError = connectError;
    std::vector<std::string_view> keys;
    for (const RecordedService& recorded : record.services) keys.push_back(recorded.keyName);
    std::vector<ServiceSession::Answer> now(keys.size(), {.error = connectError});
    if (session && !keys.empty()) now = session->queryAll(keys);

    std::vector<RecordedService> remaining;
    bool closed = false;
    for (std::size_t i = 0; i < record.services.size(); ++i) {
        const RecordedService& recorded = record.services[i];
        if (!closed) {
            window.processPendingEvents();
            closed = window.closing();
        }
        // Once the window is closing, the services not yet reached stay recorded as they were.
        if (closed) {
            remaining.push_back(recorded);
            continue;
        }
        controls.listBoxAdd(ctl::列表框1, restoreRow(recorded));
        ServiceStepResult step = restoreOne(session.get(), connectError, recorded, now[i]);
        if (step.outcome == StepOutcome::Failed) remaining.push_back(recorded);
        result.steps.push_back(std::move(step));
    }

    // A record that keeps every service it had stays as it is; one that had none goes.
    result.recordWritten = (remaining.size() == record.services.size() && !remaining.empty()) ||
                           writeRecordFile(files, record, remaining);
    result.status = closed ? ServiceRunResult::Status::Stopped : ServiceRunResult::Status::Finished;
    if (closed) return result;
    showRestoreAvailable(controls, !result.recordWritten || !remaining.empty());
    if (!result.recordWritten)
        dialogs.messageBox("无法更新服务设置记录：\n" + record.path + "\n其中已恢复的服务下次会再恢复一次。",
                           kErrorStyle, "错误：");
    dialogs.messageBox(restoreDoneMessage(result), 0);
    return result;
}

}  // namespace xl
