#include "services/optimise.h"

#include <algorithm>
#include <map>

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

ServiceWork workOf(std::span<const ServiceAction> actions) {
    ServiceWork work;
    for (ServiceAction action : actions) {
        switch (action) {
            case ServiceAction::SetDisabled:
            case ServiceAction::SetManual:
            case ServiceAction::SetAuto:
                work.setStartType = true;
                break;
            case ServiceAction::Stop:
                work.stop = true;
                break;
            case ServiceAction::Start:
                work.start = true;
                break;
        }
    }
    return work;
}

// Adds every service of the tiers that exists and is not recorded yet, as it is now, and writes the record.
// Services whose state cannot be read go to `unrecorded` with the error: they must not be changed. False when
// the record cannot be written: then nothing may change at all.
bool recordBeforeChanging(ServiceSession* session, std::uint32_t connectError, Files& files, System& system,
                          RecordFile& record, std::map<std::string_view, std::uint32_t>& unrecorded) {
    std::vector<RecordedService> services = record.services;
    // The first state recorded is the one to go back to; a second run must not overwrite it.
    std::vector<std::string_view> unread;
    for (const TierTable& tier : tiersInOrder())
        for (const ServiceEntry& entry : tier.entries)
            if (findRecorded(services, entry.keyName) == nullptr &&
                std::find(unread.begin(), unread.end(), entry.keyName) == unread.end())
                unread.push_back(entry.keyName);
    std::vector<ServiceSession::Answer> answers(unread.size(), {.error = connectError});
    if (session && !unread.empty()) answers = session->queryAll(unread);

    const std::string now = system.utcTimestamp();
    for (std::size_t i = 0; i < unread.size(); ++i) {
        if (answers[i].error == 0)
            services.push_back({std::string(unread[i]), answers[i].state, now});
        else if (answers[i].error != 1060)  // a service that is not there has nothing to record
            unrecorded.emplace(unread[i], answers[i].error);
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

void onOptimiseButtonClick(Controls& controls, Window& window, ServiceManager& manager, Files& files,
                           System& system, Dialogs& dialogs, ProgramState& state) {
    // The pending-event points below can deliver another click on 按钮1 or on the restore button; a nested
    // run would interleave its actions with this one's.
    ServiceRunGuard guard(state, &ProgramState::optimiseRunning);
    if (!guard.entered()) return;

    window.processPendingEvents();
    RecordFile record = readRecordFile(files, system, true);
    window.processPendingEvents();
    if (window.closing()) return;
    if (record.status == RecordFile::Status::Damaged || record.status == RecordFile::Status::NoFolder) {
        // Running now would record the optimised state over the lost original one.
        dialogs.messageBox(unusableRecordMessage(record), kErrorStyle, "错误：");
        return;
    }

    std::uint32_t connectError = 0;
    const std::unique_ptr<ServiceSession> session = manager.connect(connectError);
    if (!session && connectError == 0) connectError = 1;  // ERROR_INVALID_FUNCTION: failed, cause unknown
    std::map<std::string_view, std::uint32_t> unrecorded;
    if (!recordBeforeChanging(session.get(), connectError, files, system, record, unrecorded)) {
        dialogs.messageBox(
            "无法写入服务设置记录：\n" + record.path + "\n为免丢失服务原来的设置，没有更改任何服务。",
            kErrorStyle, "错误：");
        return;
    }
    showRestoreAvailable(controls, !record.services.empty());

    if (session) {
        std::vector<ServicePlan> plans;
        for (const TierTable& tier : tiersInOrder())
            for (std::size_t i = 0; i < tier.entries.size(); ++i)
                if (!unrecorded.contains(tier.entries[i].keyName))
                    plans.push_back(
                        {tier.entries[i].keyName, workOf(actionsFor(tier.tier, static_cast<int>(i) + 1))});
        session->prepare(plans);
    }

    state.failedServiceSteps.clear();
    for (const TierTable& tier : tiersInOrder()) {
        for (std::size_t i = 0; i < tier.entries.size(); ++i) {
            // Between services the window repaints and shows the rows so far; the user may close it here.
            window.processPendingEvents();
            if (window.closing()) return;
            const ServiceEntry& entry = tier.entries[i];
            // A service whose state could not be recorded is left as it is; each of its steps counts as
            // failed.
            const auto unreadable = unrecorded.find(entry.keyName);
            for (ServiceAction action : actionsFor(tier.tier, static_cast<int>(i) + 1)) {
                const std::string row = progressRow(action, entry);
                controls.listBoxAdd(ctl::列表框1, row);
                const std::uint32_t error = !session ? connectError
                                            : unreadable != unrecorded.end()
                                                ? unreadable->second
                                                : perform(*session, action, entry.keyName);
                if (!reachedWantedState(error))
                    state.failedServiceSteps.push_back({std::string(entry.keyName), row, error});
            }
        }
    }

    dialogs.messageBox(optimiseDoneMessage(static_cast<int>(state.failedServiceSteps.size())), 0);
}

}  // namespace xl
