#include "tools/icon_repair.h"

#include <cstdint>
#include <string>

#include "app/text_rules.h"

namespace xl {

namespace {

constexpr std::uint32_t kErrorStyle = 0x10;  // MB_ICONERROR
constexpr std::uint32_t kText = 1, kExpandText = 2, kDword = 4, kQword = 11;

void broadcastIconChange(System& system) {
    // Whether every window answered in time is not ours to judge: those that did have redrawn.
    system.broadcastMessage(kBroadcastWindow, kSettingChange, kIconSettingWParam, 0, kBroadcastTimeoutMs);
}

std::uint64_t littleEndian(std::string_view bytes) {
    std::uint64_t n = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) n = (n << 8) | static_cast<unsigned char>(bytes[i]);
    return n;
}

std::string littleEndianBytes(std::uint64_t n, std::size_t size) {
    std::string bytes(size, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(n & 0xFF);
        n >>= 8;
    }
    return bytes;
}

bool isNumber(const RegistryValue& v) {
    return (v.type == kDword && v.data.size() == 4) || (v.type == kQword && v.data.size() == 8);
}

// The value as a person reads it: text as it is, a number in decimal, anything else as its bytes in hex.
std::string shown(const RegistryValue& v) {
    if (v.type == kText || v.type == kExpandText) return v.data;
    if (isNumber(v)) return text::numberToText(static_cast<double>(littleEndian(v.data)));
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (char c : v.data) {
        auto b = static_cast<unsigned char>(c);
        hex += kHex[b >> 4];
        hex += kHex[b & 0xF];
    }
    return hex;
}

// One more than the stored size, in the stored value's own type. A number stays a number; anything that is
// not text or a number is taken, as text that is no number is, for 0, and the bump is written as text, the
// type the shell reads.
RegistryValue bumped(const RegistryValue& stored) {
    if (isNumber(stored))
        return {stored.type, littleEndianBytes(littleEndian(stored.data) + 1, stored.data.size())};
    const bool text = stored.type == kText || stored.type == kExpandText;
    const double size = text ? text::toNumber(stored.data) : 0.0;
    return {text ? stored.type : kText, text::numberToText(size + 1.0)};
}

std::string restoreFailedText(std::string_view leftBehind, std::string_view original) {
    return std::string(kRestoreFailedStart) + std::string(leftBehind) + std::string(kRestoreFailedMiddle) +
           std::string(original) + std::string(kRestoreFailedEnd);
}

}  // namespace

std::optional<IconSetting> iconSettingFor(Profiles& profiles, const Audience& audience) {
    if (audience.kind != Audience::Kind::One || audience.account.sid.empty()) return std::nullopt;
    if (audience.account.sid == profiles.processAccount().sid)
        return IconSetting{RegistryRoot::CurrentUser, std::string(kShellIconSizePath)};
    return IconSetting{RegistryRoot::Users, audience.account.sid + "\\" + std::string(kShellIconSizePath)};
}

void onRepairIconsClick(Registry& registry, System& system, Dialogs& dialogs, Profiles& profiles) {
    const std::optional<IconSetting> setting = iconSettingFor(profiles, defaultAudience(profiles, false));
    if (!setting) {
        dialogs.messageBox(kNoSignedInUser, kErrorStyle, "错误：");
        return;
    }
    showIconRepairResult(dialogs, repairIcons(registry, system, *setting));
}

IconRepairResult repairIcons(Registry& registry, System& system, const IconSetting& setting) {
    IconRepairResult result;
    // Put back exactly as it was, type and data. With no value (or none that can be read) the setting is
    // Windows' own default, 32, as text.
    result.original = registry.readValue(setting.root, setting.path).value_or(RegistryValue{kText, "32"});
    const RegistryValue bump = bumped(result.original);

    // Nothing changed yet when the first write fails, so there is nothing to announce or restore.
    if (!registry.writeValue(setting.root, setting.path, bump)) {
        result.status = IconRepairResult::Status::CouldNotChange;
        return result;
    }
    broadcastIconChange(system);
    const bool restored = registry.writeValue(setting.root, setting.path, result.original);
    // Announce again either way: the windows must re-read whatever the setting holds now.
    broadcastIconChange(system);
    if (!restored) {
        result.status = IconRepairResult::Status::RestoreFailed;
        result.leftBehind = bump;
    }
    return result;
}

void showIconRepairResult(Dialogs& dialogs, const IconRepairResult& result) {
    switch (result.status) {
        case IconRepairResult::Status::Repaired:
            dialogs.messageBox(kRepairDone, 0);
            return;
        case IconRepairResult::Status::CouldNotChange:
            dialogs.messageBox(kRepairFailed, kErrorStyle, "错误：");
            return;
        case IconRepairResult::Status::RestoreFailed:
            // The setting is not as it was: say so, and what it holds now, so that it can be put right by
            // hand.
            dialogs.messageBox(restoreFailedText(shown(result.leftBehind), shown(result.original)),
                               kErrorStyle, "错误：");
            return;
    }
}

}  // namespace xl
