#include "tools/icon_repair.h"

#include <string>

#include "app/text_rules.h"

namespace xl {

namespace {

constexpr std::uint32_t kErrorStyle = 0x10;  // MB_ICONERROR

void broadcastIconChange(System& system) {
    // Whether every window answered in time is not ours to judge: those that did have redrawn.
    system.broadcastMessage(kBroadcastWindow, kSettingChange, kIconSettingWParam, 0, kBroadcastTimeoutMs);
}

}  // namespace

void onRepairIconsClick(Registry& registry, System& system, Dialogs& dialogs) {
    const std::string stored = registry.readText(RegistryRoot::CurrentUser, kShellIconSizePath, "32");
    const std::string bumped = text::numberToText(text::toNumber(stored) + 1.0);

    // Nothing changed yet when the first write fails, so there is nothing to announce or restore.
    if (!registry.writeText(RegistryRoot::CurrentUser, kShellIconSizePath, bumped)) {
        dialogs.messageBox(kRepairFailed, kErrorStyle, "错误：");
        return;
    }
    broadcastIconChange(system);
    const bool restored = registry.writeText(RegistryRoot::CurrentUser, kShellIconSizePath, stored);
    // Announce again either way: the windows must re-read whatever the setting holds now.
    broadcastIconChange(system);

    if (restored) {
        dialogs.messageBox(kRepairDone, 0);
    } else {
        dialogs.messageBox(kRepairFailed, kErrorStyle, "错误：");
    }
}

}  // namespace xl
