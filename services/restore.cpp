#include "services/restore.h"

#include <optional>

#include "app/case_fold.h"
#include "services/record_file.h"
#include "services/service_run.h"
#include "services/service_starts.h"
#include "services/tables.h"
#include "window/definition.h"

namespace xl {

namespace {

constexpr std::uint32_t kErrorStyle = 0x10;  // MB_ICONERROR

std::string restoreRow(const RecordedService& recorded) {
    return "正在恢复" + std::string(findService(recorded.keyName)->displayName);
}

// Puts back what differs from the record, as `now` has the service: first the start type and delayed flag,
// so a service that was disabled by the optimisation can start. A service that ran before and is stopped now
// also needs a start, which the run asks side by side with the others' (`needsStart`). A service already as
// recorded is not touched: today's Windows refuses some changes even to administrators, and a refusal of a
// change that is not needed must not keep the service in the record.
ServiceStepResult restoreStartType(ServiceSession* session, std::uint32_t connectError,
                                   const RecordedService& recorded, const ServiceSession::Answer& now,
                                   bool& needsStart) {
    ServiceStepResult step{recorded.keyName, restoreRow(recorded)};
    needsStart = false;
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
    step.outcome = StepOutcome::AlreadySo;
    const bool typeDiffers =
        now.state.startType != wanted.startType ||
        (wanted.startType == StartType::Automatic && now.state.delayed != wanted.delayed);
    if (typeDiffers) {
        const std::uint32_t error = session->setStartType(recorded.keyName, wanted.startType, wanted.delayed);
        if (!reachedWantedState(error)) return fail(error);
        if (error == 0) step.outcome = StepOutcome::Done;
    }
    needsStart = wanted.running && !now.state.running;
    return step;
}

// The start's answer added to the rest of the step.
void addStartAnswer(ServiceStepResult& step, std::uint32_t error) {
    if (!reachedWantedState(error)) {
        step.outcome = StepOutcome::Failed;
        step.error = error;
    } else if (error == 0) {
        step.outcome = StepOutcome::Done;
    }
}

bool sameService(std::string_view a, std::string_view b) {
    return foldedCharacters(a) == foldedCharacters(b);  // key names compare in any letter case
}

// For each recorded service, the positions of the recorded services it depends on: its start waits for their
// steps, so that one the optimisation disabled is allowed to start again before anything that needs it
// starts. A service it depends on that is not recorded is the manager's to start with it.
std::vector<std::vector<std::size_t>> dependencies(const std::vector<RecordedService>& services,
                                                   const std::vector<ServiceSession::Answer>& now) {
    std::vector<std::vector<std::size_t>> waitsFor(services.size());
    for (std::size_t i = 0; i < services.size(); ++i)
        for (const std::string& needed : now[i].dependsOn)
            for (std::size_t j = 0; j < services.size(); ++j)
                if (j != i && sameService(services[j].keyName, needed)) waitsFor[i].push_back(j);
    return waitsFor;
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
                                      Threads& threads, Files& files, System& system, Dialogs& dialogs,
                                      ProgramState& state) {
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

    // Each service's row and start type in the record's order on this thread; the starts go side by side as
    // the services are reached, and the steps are reported in the record's order however the starts end.
    std::optional<ServiceStarts> starts;
    if (session) starts.emplace(*session, threads, dependencies(record.services, now));
    std::vector<ServiceStepResult> steps;
    bool closed = false;
    for (std::size_t i = 0; i < record.services.size(); ++i) {
        const RecordedService& recorded = record.services[i];
        window.processPendingEvents();
        // Once the window is closing, the services not yet reached stay recorded as they were.
        closed = window.closing();
        if (closed) break;
        controls.listBoxAdd(ctl::列表框1, restoreRow(recorded));
        bool needsStart = false;
        steps.push_back(restoreStartType(session.get(), connectError, recorded, now[i], needsStart));
        if (needsStart)
            starts->start(i, recorded.keyName);
        else if (starts)
            starts->settle(i);
    }
    if (starts) {
        // The window keeps answering while the last starts are asked; it may be closed meanwhile, and then
        // the run ends as if stopped after its last service.
        const std::vector<std::optional<std::uint32_t>> started =
            starts->finish([&window] { window.processPendingEvents(); });
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (started[i]) addStartAnswer(steps[i], *started[i]);
        closed = closed || window.closing();
    }

    std::vector<RecordedService> remaining;
    for (std::size_t i = 0; i < record.services.size(); ++i)
        if (i >= steps.size() || steps[i].outcome == StepOutcome::Failed)
            remaining.push_back(record.services[i]);
    result.steps = std::move(steps);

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
