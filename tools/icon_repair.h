// Icon display repair: bumps the shell's icon size and back, broadcasting the change each time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/host.h"
#include "tools/user_places.h"

namespace xl {

inline constexpr std::string_view kShellIconSizePath =
    "Control Panel\\desktop\\WindowMetrics\\Shell Icon Size";
// WM_SETTINGCHANGE to every top-level window; the wParam is the value shell windows have always been sent.
inline constexpr std::uint32_t kBroadcastWindow = 0xFFFF;
inline constexpr std::uint32_t kSettingChange = 0x001A;
inline constexpr std::uintptr_t kIconSettingWParam = 7074996;
// Per window: a window that does not answer in time is skipped (hung ones at once), so the click cannot
// freeze.
inline constexpr std::uint32_t kBroadcastTimeoutMs = 5000;

inline constexpr std::string_view kRepairDone = "修复完毕！";
inline constexpr std::string_view kRepairFailed = "修复失败：无法修改图标设置。";
// The setting was changed and could not be put back: "…已改为" + what it holds now + "，未能改回原值" + what
// it held + "。…".
inline constexpr std::string_view kRestoreFailedStart = "修复失败：图标大小设置（Shell Icon Size）已改为";
inline constexpr std::string_view kRestoreFailedMiddle = "，未能改回原值";
inline constexpr std::string_view kRestoreFailedEnd = "。";

// Nobody to act for (SYSTEM with nobody signed in): the setting is a person's own.
inline constexpr std::string_view kNoSignedInUser =
    "图标设置属于已登录的用户：当前没有用户登录，未做任何更改。";

// Where one person's "Shell Icon Size" is: the process's own user's key when the person runs the program,
// else that person's hive under HKEY_USERS (the program elevated by another administrator).
struct IconSetting {
    RegistryRoot root = RegistryRoot::CurrentUser;
    std::string path;
    bool operator==(const IconSetting&) const = default;
};
// The setting of the person the audience names; nullopt for nobody or everyone (it is one person's).
std::optional<IconSetting> iconSettingFor(Profiles& profiles, const Audience& audience);

// What a repair did; the box (and the console) make their texts from it.
struct IconRepairResult {
    enum class Status {
        Repaired,        // bumped, announced, put back and announced again
        CouldNotChange,  // the first write was refused: nothing changed, nothing announced
        RestoreFailed,   // bumped and announced, but the setting could not be put back
    };
    Status status = Status::Repaired;
    RegistryValue original;    // what the setting held (the default when it had no value)
    RegistryValue leftBehind;  // RestoreFailed: what it holds now
};

// Bumps the setting by one and puts it back exactly as it was (type and data), broadcasting after each
// write. A missing value ends as the text "32", Windows' own default.
IconRepairResult repairIcons(Registry& registry, System& system, const IconSetting& setting);

// The box that tells how the repair went.
void showIconRepairResult(Dialogs& dialogs, const IconRepairResult& result);

// The repair button: the desktop user's setting (in a session without one, the account the program runs as),
// then its box; for SYSTEM with nobody signed in a box says whose setting it is, and nothing changes.
void onRepairIconsClick(Registry& registry, System& system, Dialogs& dialogs, Profiles& profiles);

}  // namespace xl
