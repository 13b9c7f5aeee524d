#include "services/optimise.h"

#include <algorithm>
#include <map>
#include <optional>

#include "services/record_file.h"
#include "services/service_run.h"
#include "services/tables.h"
#include "window/definition.h"

namespace xl {

namespace {

constexpr std::uint32_t kErrorStyle = 0x10;  // MB_ICONERROR

std::uint32_t perform(ServiceSession& session, ServiceAction action, std::string_view key) {
    // A start type set here also clears a delayed automatic start, as sc's "start= auto" does.
    switch (action) {
        case ServiceAction::SetDisabled:
            return session.setStartType(key, StartType::Disabled, false);
        case ServiceAction::SetManual:
            return session.setStartType(key, StartType::Manual, false);
        case ServiceAction::SetAuto:
            return session.setStartType(key, StartType::Automatic, false);
        case ServiceAction::Stop:
            return session.stop(key);
        case ServiceAction::Start:
            return session.start(key);
    }
    return 87;  // ERROR_INVALID_PARAMETER
}

std::optional<StartType> targetType(ServiceAction action) {
    switch (action) {
        case ServiceAction::SetDisabled:
            return StartType::Disabled;
        case ServiceAction::SetManual:
            return StartType::Manual;
        case ServiceAction::SetAuto:
            return StartType::Automatic;
        default:
            return std::nullopt;
    }
}

// Whether the action would change nothing on a service in this state.
bool satisfied(ServiceAction action, const ServiceState& state) {
    if (const std::optional<StartType> type = targetType(action))
        return state.startType == *type && !state.delayed;
    return action == ServiceAction::Stop ? !state.running : state.running;
}

// The state the action leaves behind.
void apply(ServiceAction action, ServiceState& state) {
    if (const std::optional<StartType> type = targetType(action)) {
        state.startType = *type;
        state.delayed = false;
    } else {
        state.running = action == ServiceAction::Start;
    }
}

void addWork(ServiceWork& work, ServiceAction action) {
    if (targetType(action))
        work.setStartType = true;
    else
        (action == ServiceAction::Stop ? work.stop : work.start) = true;
}

// Every service of the tiers, asked once before anything changes: what the record needs and what each step
// finds.
struct Services {
    std::vector<std::string_view> keys;  // in run order
    std::vector<ServiceSession::Answer> answers;

    const ServiceSession::Answer& of(std::string_view key) const {
        return answers[static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin())];
    }
};

Services askAll(ServiceSession* session, std::uint32_t connectError) {
    Services services;
    for (const TierTable& tier : tiersInOrder())
        for (const ServiceEntry& entry : tier.entries) services.keys.push_back(entry.keyName);
    services.answers.assign(services.keys.size(), {.error = connectError});
    if (session) services.answers = session->queryAll(services.keys);
    return services;
}

// Adds every service of the tiers that exists and is not recorded yet, as it is now, and writes the record.
// Services whose state cannot be read and are not recorded go to `unrecorded` with the error: they must not
// be changed. False when the record cannot be written: then nothing may change at all.
bool recordBeforeChanging(const Services& now, Files& files, System& system, RecordFile& record,
                          std::map<std::string_view, std::uint32_t>& unrecorded) {
    std::vector<RecordedService> services = record.services;
    const std::string timestamp = system.utcTimestamp();
    for (std::size_t i = 0; i < now.keys.size(); ++i) {
        // The first state recorded is the one to go back to; a second run must not overwrite it.
        if (findRecorded(services, now.keys[i]) != nullptr) continue;
        if (now.answers[i].error == 0)
            services.push_back({std::string(now.keys[i]), now.answers[i].state, timestamp});
        else if (now.answers[i].error != 1060)  // a service that is not there has nothing to record
            unrecorded.emplace(now.keys[i], now.answers[i].error);
    }
    if (services.size() == record.services.size()) return true;
    if (!writeRecordFile(files, record, services)) return false;
    record.services = std::move(services);
    return true;
}

}  // namespace

std::string optimiseDoneMessage(int failures) {
    return withFailures("清理完毕！请稍后重启您的计算机", failures);
}

ServiceRunResult onOptimiseButtonClick(Controls& controls, Window& window, ServiceManager& manager,
                                       Files& files, System& system, Dialogs& dialogs, ProgramState& state) {
    ServiceRunResult result;
    // The pending-event points below can deliver another click on 按钮1 or on the restore button; a nested
    // run would interleave its actions with this one's.
    ServiceRunGuard guard(state, &ProgramState::optimiseRunning);
    if (!guard.entered()) return result;

    window.processPendingEvents();
    // Another program on the machine (a second window, the console program) must not run beside this one:
    // both would write the record and change the same services.
    const std::unique_ptr<ServiceRunLock> lock = lockServiceRuns(manager, result.problem);
    if (!lock) {
        dialogs.messageBox(result.problem, kErrorStyle, "错误：");
        return result;
    }
    RecordFile record = readRecordFile(files, system, true);
    window.processPendingEvents();
    if (window.closing()) return result;
    if (record.status != RecordFile::Status::Absent && record.status != RecordFile::Status::Present) {
        // Running now would record the optimised state over the lost original one, or act on a record
        // someone else may have written.
        result.problem = unusableRecordMessage(record);
        dialogs.messageBox(result.problem, kErrorStyle, "错误：");
        return result;
    }

    std::uint32_t connectError = 0;
    const std::unique_ptr<ServiceSession> session = manager.connect(connectError);
    if (!session && connectError == 0) connectError = 1;  // ERROR_INVALID_FUNCTION: failed, cause unknown
    if (!session) result.connectError = connectError;
    const Services now = askAll(session.get(), connectError);
    std::map<std::string_view, std::uint32_t> unrecorded;
    if (!recordBeforeChanging(now, files, system, record, unrecorded)) {
        result.problem =
            "无法写入服务设置记录：\n" + record.path + "\n为免丢失服务原来的设置，没有更改任何服务。";
        dialogs.messageBox(result.problem, kErrorStyle, "错误：");
        return result;
    }
    showRestoreAvailable(controls, !record.services.empty());

    // What each service still needs: a step whose state is already there is not asked of the service
    // manager, which today's Windows may refuse even to administrators.
    std::map<std::string_view, ServiceState> states;
    for (std::size_t i = 0; i < now.keys.size(); ++i)
        if (now.answers[i].error == 0) states.emplace(now.keys[i], now.answers[i].state);
    if (session) {
        std::vector<ServicePlan> plans;
        for (const TierTable& tier : tiersInOrder())
            for (std::size_t i = 0; i < tier.entries.size(); ++i) {
                const std::string_view key = tier.entries[i].keyName;
                if (unrecorded.contains(key) || now.of(key).error == 1060) continue;
                ServiceWork work;
                std::optional<ServiceState> known;
                if (const auto it = states.find(key); it != states.end()) known = it->second;
                for (ServiceAction action : actionsFor(tier.tier, static_cast<int>(i) + 1)) {
                    if (known && satisfied(action, *known)) continue;
                    addWork(work, action);
                    if (known) apply(action, *known);
                }
                if (work != ServiceWork{}) plans.push_back({key, work});
            }
        session->prepare(plans);
    }

    for (const TierTable& tier : tiersInOrder()) {
        for (std::size_t i = 0; i < tier.entries.size(); ++i) {
            // Between services the window repaints and shows the rows so far; the user may close it here, and
            // the run stops after the service at hand.
            window.processPendingEvents();
            if (window.closing()) {
                result.status = ServiceRunResult::Status::Stopped;
                return result;
            }
            const ServiceEntry& entry = tier.entries[i];
            const ServiceSession::Answer& answer = now.of(entry.keyName);
            std::optional<ServiceState> known;
            if (answer.error == 0) known = answer.state;
            // A service whose state could not be recorded is left as it is; each of its steps counts as
            // failed.
            const auto unreadable = unrecorded.find(entry.keyName);
            for (ServiceAction action : actionsFor(tier.tier, static_cast<int>(i) + 1)) {
                ServiceStepResult step{std::string(entry.keyName), progressRow(action, entry)};
                controls.listBoxAdd(ctl::列表框1, step.row);
                std::uint32_t error = 0;
                if (!session) {
                    error = connectError;
                } else if (unreadable != unrecorded.end()) {
                    error = unreadable->second;
                } else if (answer.error == 1060 || (known && satisfied(action, *known))) {
                    step.outcome = StepOutcome::AlreadySo;  // nothing to do: not there, or already so
                } else {
                    error = perform(*session, action, entry.keyName);
                    if (error != 0 && reachedWantedState(error)) step.outcome = StepOutcome::AlreadySo;
                    if (error == 0 && known) apply(action, *known);
                }
                if (!reachedWantedState(error)) {
                    step.outcome = StepOutcome::Failed;
                    step.error = error;
                }
                result.steps.push_back(std::move(step));
            }
        }
    }

    result.status = ServiceRunResult::Status::Finished;
    dialogs.messageBox(optimiseDoneMessage(result.failures()), 0);
    return result;
}

}  // namespace xl
