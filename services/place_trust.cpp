/*
 * Judges an already read file or folder by its attributes, then its owner, then its access list.
 * The first objection ends the check and comes back as a Chinese phrase that a caller can put in a
 * message; an empty string means there was none.
 */
#include "services/place_trust.h"

#include <string_view>

namespace xl {

namespace {

constexpr std::string_view kSystem = "S-1-5-18";
constexpr std::string_view kAdministrators = "S-1-5-32-544";
constexpr std::string_view kTrustedInstaller =
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
constexpr std::string_view kCreatorOwner = "S-1-3-0";

// Also the test for the owner, so TrustedInstaller may hold changing rights in the access list but
// does not pass as owner.
bool administrative(std::string_view sid) {
    return sid == kSystem || sid == kAdministrators;
}

bool mayChange(std::string_view sid) {
    return administrative(sid) || sid == kTrustedInstaller || sid == kCreatorOwner;
}

std::string named(std::string_view account) {
    return "“" + std::string(account) + "”";
}

}  // namespace

std::string distrustReason(const PlaceSecurity& place, bool folder) {
    if (place.attributes & kReparsePointAttribute) return "它是指向别处的链接";
    const bool isFolder = (place.attributes & kFolderAttribute) != 0;
    if (folder && !isFolder) return "它不是文件夹";
    if (!folder && isFolder) return "它是文件夹，不是文件";
    if (!place.kept) return {};
    if (!administrative(place.ownerSid))
        return "它的所有者是" + named(place.owner.empty() ? place.ownerSid : place.owner) +
               "，不是管理员组（Administrators）或系统（SYSTEM）";
    // Windows grants everyone full access where there is no list. Without this check the loop
    // below would find no entry to object to and accept the place.
    if (!place.hasAccessList) return "它没有访问控制列表，任何人都能更改它";
    for (const AccessEntry& entry : place.access) {
        // Deny entries only take rights away.
        if (!entry.allows || (entry.rights & kChangingRights) == 0 || mayChange(entry.sid)) continue;
        // An inherit-only entry does not act on the folder itself but on what is made in it, hence
        // the other wording.
        return "它的访问权限允许" + named(entry.account.empty() ? entry.sid : entry.account) +
               (entry.inheritOnly ? "更改其中新建的文件" : "更改它");
    }
    return {};
}

}  // namespace xl
