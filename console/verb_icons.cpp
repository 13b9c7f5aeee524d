// icons repair: the icon page's button, for the person the window would act for or the one --user names.
#include "console/verbs.h"
#include "tools/icon_repair.h"
#include "tools/user_places.h"

namespace xl::console {

namespace {

std::string_view statusName(IconRepairResult::Status status) {
    switch (status) {
        case IconRepairResult::Status::Repaired:
            return "repaired";
        case IconRepairResult::Status::CouldNotChange:
            return "couldNotChange";
        case IconRepairResult::Status::RestoreFailed:
            return "restoreFailed";
    }
    return "";
}

}  // namespace

Outcome runIconRepair(Session& session, const Command& command) {
    Outcome outcome;
    Profiles& profiles = session.host.profiles;
    Audience audience = defaultAudience(profiles, false);
    if (!command.user.empty()) {
        const std::optional<Account> account = profiles.findAccount(command.user);
        if (!account) {
            outcome.exitCode = kExitCannotRun;
            outcome.result.set("repaired", false);
            outcome.lines.push_back("找不到账户：" + command.user);
            return outcome;
        }
        audience = {Audience::Kind::One, *account};
    }
    const std::optional<IconSetting> setting = iconSettingFor(profiles, audience);
    if (!setting) {
        // SYSTEM with nobody signed in: the size is a person's setting, and there is no person to change it
        // for.
        outcome.exitCode = kExitCannotRun;
        outcome.result.set("repaired", false);
        outcome.result.set("user", Json());
        outcome.lines.push_back(std::string(kNoSignedInUser));
        return outcome;
    }
    Json user = Json::object();
    user.set("sid", audience.account.sid);
    user.set("name", audience.account.name);
    outcome.result.set("user", std::move(user));

    const IconRepairResult result = repairIcons(session.host.registry, session.host.system, *setting);
    showIconRepairResult(session.model, result);  // the box's text goes to the output, as the window shows it
    const bool repaired = result.status == IconRepairResult::Status::Repaired;
    outcome.result.set("repaired", repaired);
    outcome.result.set("status", statusName(result.status));
    if (!repaired) outcome.exitCode = kExitSomeFailed;
    return outcome;
}

}  // namespace xl::console
