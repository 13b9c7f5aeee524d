// services optimise, its dry run, services restore and services record: the service page's routines and its
// record of the services as they were.
#include <algorithm>

#include "console/verbs.h"
#include "services/optimise.h"
#include "services/record_file.h"
#include "services/restore.h"
#include "services/service_record.h"
#include "services/service_run.h"
#include "services/tables.h"
#include "window/definition.h"

namespace xl::console {

namespace {

// Turns the first action of a service's list into the start type that action leaves behind. Only
// SetDisabled and SetManual are told apart; any other first action counts as Automatic, so a new
// action that sets another start type needs its own case here.
StartType wantedStartType(ServiceAction firstAction) {
    switch (firstAction) {
        case ServiceAction::SetDisabled:
            return StartType::Disabled;
        case ServiceAction::SetManual:
            return StartType::Manual;
        default:
            return StartType::Automatic;
    }
}

// The delayed mark is added only to an automatic service. A manual or disabled one with the flag
// still set reads as its plain start type, although the JSON output reports the flag as it is.
std::string startTypeText(const ServiceState& state) {
    std::string word(startTypeWord(state.startType));
    if (state.startType == StartType::Automatic && state.delayed) word += " (delayed)";
    return word;
}

// Every service of the three tiers as the service manager has it now, beside what the optimisation sets.
// `failed` counts the services that exist and do not have the wanted start type, or cannot be read.
struct ServiceTable {
    // One object for each table entry, in the same order as the texts in `lines`, including
    // services that are absent or unreadable.
    Json services = Json::array();
    std::vector<std::string> lines;
    // Counts only services that were read and would change; absent and unreadable ones are not in
    // it.
    int differing = 0;
    // Services whose query failed for a reason other than not existing. The dry run turns a count
    // above zero into its exit code.
    int unreadable = 0;
};

// Works in two passes over the same tiers: the first collects the key names for one combined
// query, the second pairs each entry with its answer by position. Both passes must visit the
// entries in the same order, or a service would be shown with another one's state. It only queries
// and changes nothing.
ServiceTable tabulate(ServiceSession& session) {
    // Every service asked at once: the host may ask the service manager side by side.
    std::vector<std::string_view> keys;
    for (const TierTable& tier : tiersInOrder())
        for (const ServiceEntry& entry : tier.entries) keys.push_back(entry.keyName);
    const std::vector<ServiceSession::Answer> answers = session.queryAll(keys);

    ServiceTable table;
    // Runs on across the tiers while `i` starts again in each. If the first tier had 3 entries,
    // the second tier's first entry would have i = 0 but next = 3.
    std::size_t next = 0;
    for (const TierTable& tier : tiersInOrder()) {
        for (std::size_t i = 0; i < tier.entries.size(); ++i, ++next) {
            const ServiceEntry& entry = tier.entries[i];
            // actionsFor counts a tier's entries from 1, so the entry at index 0 asks for number
            // 1.
            const std::span<const ServiceAction> actions = actionsFor(tier.tier, static_cast<int>(i) + 1);
            const StartType wanted = wantedStartType(actions.front());
            // The start action may stand anywhere in the list, while the start type comes from the
            // first action alone. A service without a start action is reported as one to stop.
            const bool starts =
                std::find(actions.begin(), actions.end(), ServiceAction::Start) != actions.end();

            Json item = Json::object();
            item.set("name", entry.keyName);
            item.set("displayName", entry.displayName);
            item.set("wanted", startTypeWord(wanted));
            item.set("then", starts ? "start" : "stop");
            // An entry without an answer gets error 1 and an empty state, so it lands in the
            // unreadable branch instead of passing for a service that was read.
            const std::uint32_t error = next < answers.size() ? answers[next].error : 1;
            const ServiceState state = next < answers.size() ? answers[next].state : ServiceState{};
            std::string line = std::string(entry.displayName) + "（" + std::string(entry.keyName) + "）：";
            // An absent service is no failure: it raises neither counter, so the dry run can still
            // exit with kExitDone.
            if (error == 1060) {
                item.set("present", false);
                line += "不存在，不变";
            } else if (error != 0) {
                item.set("present", true);
                item.set("error", std::int64_t{error});
                line += "无法读取（错误 " + std::to_string(error) + "）";
                ++table.unreadable;
            } else {
                // No wanted start type is a delayed one, so a delayed automatic service counts as
                // a change even where Automatic is wanted.
                const bool same = state.startType == wanted && !state.delayed;
                item.set("present", true);
                item.set("current", startTypeWord(state.startType));
                item.set("delayed", state.delayed);
                item.set("running", state.running);
                item.set("changes", !same);
                line += startTypeText(state) + " → " + std::string(startTypeWord(wanted)) +
                        (same ? "（不变）" : "");
                if (!same) ++table.differing;
            }
            table.services.push(std::move(item));
            table.lines.push_back(std::move(line));
        }
    }
    return table;
}

// Copies the rows the page routine left in the list box into both the JSON and the readable lines.
// It must be called after the routine, since the model is its only source.
void addRowsAndMessages(Outcome& outcome, const ConsoleModel& model) {
    Json& steps = outcome.result.set("steps", Json::array());
    for (const std::string& row : model.listLines(ctl::列表框1)) {
        steps.push(row);
        outcome.lines.push_back(row);
    }
}

// Shows a recorded service as the record holds it, without asking the service manager.
Json recordedJson(const RecordedService& service) {
    Json item = Json::object();
    item.set("name", service.keyName);
    // The record may name a service the tables do not list; its display name is then empty and the
    // key name still identifies it.
    const ServiceEntry* entry = findService(service.keyName);
    item.set("displayName", entry ? entry->displayName : std::string_view{});
    item.set("startType", startTypeWord(service.state.startType));
    item.set("delayed", service.state.delayed);
    item.set("running", service.state.running);
    item.set("recordedAt", service.recordedAt);
    return item;
}

std::string_view statusWord(RecordFile::Status status) {
    switch (status) {
        case RecordFile::Status::Absent:
            return "absent";
        case RecordFile::Status::Present:
            return "present";
        case RecordFile::Status::Damaged:
            return "damaged";
        case RecordFile::Status::Untrusted:
            return "untrusted";
        case RecordFile::Status::NoFolder:
            return "noFolder";
    }
    // Reached only by a value outside the enumeration, as each listed status returns above.
    return "";
}

// The service manager, or nullptr when it cannot be reached: then the outcome says so and the job could not
// run at all.
std::unique_ptr<ServiceSession> connectOrSay(ServiceManager& manager, Outcome& outcome) {
    // Filled in by connect and used only when no session comes back.
    std::uint32_t error = 0;
    std::unique_ptr<ServiceSession> connection = manager.connect(error);
    if (!connection) {
        outcome.exitCode = kExitCannotRun;
        outcome.result.set("error", std::int64_t{error});
        outcome.lines.push_back("无法连接服务管理器（错误 " + std::to_string(error) + "）");
    }
    return connection;
}

}  // namespace

Outcome runOptimiseDryRun(Session& session) {
    Outcome outcome;
    // Set before connecting, so the member is there even when the service manager cannot be
    // reached.
    outcome.result.set("dryRun", true);
    const std::unique_ptr<ServiceSession> connection = connectOrSay(session.host.serviceManager, outcome);
    if (!connection) return outcome;
    ServiceTable table = tabulate(*connection);
    outcome.result.set("services", std::move(table.services));
    outcome.result.set("changes", table.differing);
    outcome.lines = std::move(table.lines);
    outcome.lines.push_back("将更改 " + std::to_string(table.differing) +
                            " 个服务的启动类型（未做任何更改）");
    // Differences are the expected result of a dry run and leave the exit code alone; only
    // services that could not be read change it.
    if (table.unreadable > 0) outcome.exitCode = kExitSomeFailed;
    return outcome;
}

Outcome runOptimise(Session& session) {
    Host& h = session.host;
    const ServiceRunResult run = onOptimiseButtonClick(session.model, h.window, h.serviceManager, h.files,
                                                       h.system, session.model, session.state);
    Outcome outcome;
    outcome.result.set("dryRun", false);
    // Copied before the status is checked, so a run that was refused still shows the rows its
    // routine left.
    addRowsAndMessages(outcome, session.model);
    if (run.status == ServiceRunResult::Status::NotRun) {
        outcome.exitCode =
            kExitCannotRun;  // nothing was changed: another run, or the record could not be kept
        return outcome;
    }
    // Every step that failed as the run met it, and the services they belong to.
    Json& steps = outcome.result.set("failedSteps", Json::array());
    Json& failed = outcome.result.set("failed", Json::array());
    // Key name of the last service put into `failed`. Only neighbouring failures are compared, so
    // listing a service once relies on its steps standing together in run.steps.
    std::string lastFailed;
    // Counts steps, not services: one service can add more than one.
    int alreadySo = 0;
    for (const ServiceStepResult& step : run.steps) {
        alreadySo += step.outcome == StepOutcome::AlreadySo ? 1 : 0;
        if (step.outcome != StepOutcome::Failed) continue;
        Json entry = Json::object();
        entry.set("service", step.keyName);
        entry.set("step", step.row);
        entry.set("error", std::int64_t{step.error});
        steps.push(std::move(entry));
        outcome.lines.push_back("失败：" + step.row + "（错误 " + std::to_string(step.error) + "）");
        // Two failed steps of one service followed by one of another give three entries in
        // `failedSteps` but two in `failed`, where the first service carries the error of its
        // first failed step.
        if (step.keyName == lastFailed) continue;
        lastFailed = step.keyName;
        Json service = Json::object();
        service.set("name", step.keyName);
        service.set("displayName", findService(step.keyName)->displayName);
        service.set("error", std::int64_t{step.error});
        failed.push(std::move(service));
    }
    outcome.result.set("alreadySo", alreadySo);
    if (run.connectError != 0) {
        // Nothing could be asked or changed without the service manager.
        outcome.result.set("error", std::int64_t{run.connectError});
        outcome.lines.push_back("无法连接服务管理器（错误 " + std::to_string(run.connectError) + "）");
        outcome.exitCode = kExitCannotRun;
    } else if (run.failures() > 0 || run.status != ServiceRunResult::Status::Finished) {
        // A run that ended early counts as partly failed even when none of its steps failed.
        outcome.exitCode = kExitSomeFailed;
    }
    return outcome;
}

Outcome runRestore(Session& session) {
    Host& h = session.host;
    Outcome outcome;
    // Only the path is taken from this read; whether the record can be used is left to the routine
    // below.
    outcome.result.set("record", readRecordFile(h.files, h.system, false).path);
    // Even without a record the routine runs: another run may be about to write one, and then it says so.
    const ServiceRunResult run = onRestoreButtonClick(session.model, h.window, h.serviceManager, h.threads,
                                                      h.files, h.system, session.model, session.state);
    addRowsAndMessages(outcome, session.model);
    if (run.status == ServiceRunResult::Status::NotRun) {
        outcome.exitCode = kExitCannotRun;  // another run, or a record that is never applied
        return outcome;
    }
    // Having nothing to restore is not an error by itself; the exit code is still decided by the
    // checks further down.
    if (run.steps.empty()) outcome.lines.push_back("没有服务设置记录：没有需要恢复的服务");
    // A service the restore could not put back stays in the record; the others have left it.
    Json restored = Json::array();
    // A subset of `restored`: with one step changed, one already so and one failed, `restored`
    // holds 2 names, `unchanged` 1 and `failed` 1.
    Json unchanged = Json::array();
    Json failed = Json::array();
    for (const ServiceStepResult& step : run.steps) {
        if (step.outcome == StepOutcome::Failed) {
            Json entry = Json::object();
            entry.set("name", step.keyName);
            entry.set("error", std::int64_t{step.error});
            failed.push(std::move(entry));
            outcome.lines.push_back("未能恢复：" + step.keyName + "（错误 " + std::to_string(step.error) +
                                    "）");
            continue;
        }
        restored.push(step.keyName);
        if (step.outcome == StepOutcome::AlreadySo) unchanged.push(step.keyName);
    }
    outcome.result.set("restored", std::move(restored));
    outcome.result.set("unchanged", std::move(unchanged));
    outcome.result.set("failed", std::move(failed));
    // The member appears only when the record could not be brought up to date; its absence means
    // that it was.
    if (!run.recordWritten) outcome.result.set("recordNotUpdated", true);
    // Once services were changed, any error is a partial failure, not a run that could not happen.
    if (run.connectError != 0 && !run.changedAny()) {
        outcome.result.set("error", std::int64_t{run.connectError});
        outcome.exitCode = kExitCannotRun;
    } else if (run.failures() > 0 || !run.recordWritten || run.status != ServiceRunResult::Status::Finished) {
        // A record that could not be updated is enough for this code, even when every service was
        // put back.
        outcome.exitCode = kExitSomeFailed;
    }
    return outcome;
}

// Reports what the record file says and never connects to the service manager, so the states shown
// are those recorded, not the present ones.
Outcome runRecord(Session& session) {
    const RecordFile record = readRecordFile(session.host.files, session.host.system, false);
    Outcome outcome;
    outcome.result.set("record", record.path);
    outcome.result.set("status", statusWord(record.status));
    Json services = Json::array();
    switch (record.status) {
        case RecordFile::Status::Absent:
            // Having no record is a valid answer: the exit code stays kExitDone and `services` is
            // an empty array.
            outcome.lines.push_back("没有服务设置记录：" + record.path);
            break;
        case RecordFile::Status::Present:
            outcome.lines.push_back("服务设置记录：" + record.path);
            for (const RecordedService& service : record.services) {
                services.push(recordedJson(service));
                // Four columns parted by tabs: key name, start type, running or stopped, and the
                // time of recording.
                outcome.lines.push_back(service.keyName + "\t" + startTypeText(service.state) + "\t" +
                                        (service.state.running ? "running" : "stopped") + "\t" +
                                        service.recordedAt);
            }
            break;
        case RecordFile::Status::Damaged:
        case RecordFile::Status::Untrusted:
        case RecordFile::Status::NoFolder:
            // These three share one outcome and differ in the `status` word, the problem and the
            // message. No services are listed, even if the file yielded some.
            outcome.exitCode = kExitCannotRun;
            outcome.result.set("problem", record.problem);
            outcome.lines.push_back(unusableRecordMessage(record));
            break;
    }
    // Set after the switch so that every status gives the member, empty unless the record is
    // present.
    outcome.result.set("services", std::move(services));
    return outcome;
}

}  // namespace xl::console
