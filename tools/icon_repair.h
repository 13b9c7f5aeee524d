// Icon display repair: bumps the shell's icon size and back, broadcasting the change each time.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/host.h"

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

// Bumps "Shell Icon Size" by one and puts it back exactly as it was (type and data), broadcasting after each
// write. A missing value ends as the text "32", Windows' own default.
IconRepairResult repairIcons(Registry& registry, System& system);

// The box that tells how the repair went.
void showIconRepairResult(Dialogs& dialogs, const IconRepairResult& result);

// A click on "修复": the repair, then its box.
void onRepairIconsClick(Registry& registry, System& system, Dialogs& dialogs);

}  // namespace xl
