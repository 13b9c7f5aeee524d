/*
 * Works out where each listed profile's folders and variables lie, and whom a run acts for.
 * readMachineProfiles takes the system's list, settles each profile's folder first, lets
 * readPlaces fill in the variables and user folders, and last decides whether the entry may be
 * cleaned. Stored paths pass through placeFrom, which expands them with expandFor and gives an
 * empty string for an unusable one, so callers test for empty and fall back to a default.
 * defaultAudience stands apart: it looks only at the desktop's user and the process's account, not
 * at the list.
 */
#include "tools/user_places.h"

#include <algorithm>

#include "tools/protected_places.h"

namespace xl {

namespace {

constexpr std::string_view kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr std::string_view kUserShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr std::string_view kEnvironment = "Environment";

// A user folder: its name among the shell folders, and where it is by default within the profile.
struct UserFolder {
    std::string_view shellName;
    std::string_view defaultName;
};
// OneDrive is not in this table because its places come from the Environment key, not from the
// shell folders; readPlaces adds them after these.
constexpr UserFolder kUserFolderSettings[] = {
    {"Desktop", "Desktop"},
    {"Personal", "Documents"},
    {"{374DE290-123F-4565-9164-39C4925E467B}", "Downloads"},
    {"My Pictures", "Pictures"},
    {"My Music", "Music"},
    {"My Video", "Videos"},
    {"Favorites", "Favorites"},
};
// Where the user's OneDrive folders are, as their environment says.
constexpr std::string_view kOneDriveVariables[] = {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"};

// Changes ASCII letters only; every other byte stays as it is, so accented letters compare by
// their exact bytes.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

bool sameText(std::string_view a, std::string_view b) {
    return upper(a) == upper(b);
}

// The name must already be in upper case: the comparison with kPerUserVariables is exact.
bool isPerUserVariable(std::string_view upperName) {
    return std::find(std::begin(kPerUserVariables), std::end(kPerUserVariables), upperName) !=
           std::end(kPerUserVariables);
}

// parentFolder gives a root back unchanged, so a path equal to its own parent is a root: "C:\"
// gives "C:\", while "C:\Users" gives "C:\". A bare share such as "\\server\share" counts as a
// root too.
bool isDriveRoot(std::string_view path) {
    return !path.empty() && parentFolder(path) == path;
}

// "S-1-" and then numbers, each part separated by one dash: a backup entry ("….bak") or anything else that
// is no SID names no account.
bool isWellFormedSid(std::string_view sid) {
    if (!sid.starts_with("S-1-") && !sid.starts_with("s-1-")) return false;
    // True while the last character read was a digit. A dash needs one before it and the end needs
    // one as well: "S-1-5-18" passes, while "S-1-", "S-1-5-" and "S-1-5--18" do not.
    bool digit = false;
    for (char c : sid.substr(4)) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '-' && digit) {
            digit = false;
        } else {
            return false;
        }
    }
    return digit;
}

// A stored path expanded (machine-wide variables from the system, per-user ones from `user`) and
// normalised; empty when a variable stays unknown, it is no full path, or it names a drive's root.
std::string placeFrom(System& system, std::string_view stored, const UserPlaces* user) {
    if (stored.empty()) return {};
    const std::string expanded = expandFor(system, stored, user);
    // expandFor leaves an unknown per-user name as written, so a remaining percent sign means the
    // place is not known.
    if (expanded.find('%') != std::string::npos) return {};
    std::string path = normalisePath(expanded);
    return isDriveRoot(path) ? std::string() : path;
}

std::string machineVariable(System& system, std::string_view name) {
    std::string written;
    written.append("%").append(name).append("%");
    // An unset variable is recognised by its text coming back unchanged.
    const std::string value = system.expandEnvironment(written);
    return value == written ? std::string() : normalisePath(value);
}

// Needs user.profile, sid and hiveLoaded set beforehand. The order matters: hive values are
// expanded against the variables stored so far, so USERPROFILE goes in first to let
// "%USERPROFILE%\AppData\Roaming" resolve, and LOCALAPPDATA must be there before TEMP falls back
// on it.
void readPlaces(UserPlaces& user, Registry& registry, System& system) {
    // A value of the user's own hive, expanded against their profile; empty when the hive is not loaded,
    // the value is missing, not text, or names no usable place.
    const auto hiveValue = [&](std::string_view key, std::string_view name) -> std::string {
        if (!user.hiveLoaded) return {};
        const std::optional<RegistryValue> value = registry.readValue(
            RegistryRoot::Users, user.sid + "\\" + std::string(key) + "\\" + std::string(name));
        // 1 is REG_SZ and 2 is REG_EXPAND_SZ; both are expanded alike.
        if (!value || (value->type != 1 && value->type != 2)) return {};
        return placeFrom(system, value->data, &user);
    };
    // Tries User Shell Folders, then Shell Folders, then the default. An unusable value counts as
    // missing, so the result is empty only if the default is.
    const auto shellFolder = [&](std::string_view name, std::string defaultPath) {
        std::string path = hiveValue(kUserShellFolders, name);
        if (path.empty()) path = hiveValue(kShellFolders, name);
        return path.empty() ? defaultPath : path;
    };
    const auto set = [&](std::string_view name, std::string path) {
        user.variables.emplace_back(std::string(name), std::move(path));
    };
    set("USERPROFILE", user.profile);
    set("APPDATA", shellFolder("AppData", user.profile + "\\AppData\\Roaming"));
    set("LOCALAPPDATA", shellFolder("Local AppData", user.profile + "\\AppData\\Local"));
    std::string temp = hiveValue(kEnvironment, "TEMP");
    if (temp.empty()) temp = user.variable("LOCALAPPDATA") + "\\Temp";
    // A TMP written as "%TEMP%" cannot resolve yet, since TEMP is not stored until below; it comes
    // out empty and takes temp, which is the same place.
    std::string tmp = hiveValue(kEnvironment, "TMP");
    if (tmp.empty()) tmp = temp;
    set("TEMP", std::move(temp));
    set("TMP", std::move(tmp));

    for (const UserFolder& f : kUserFolderSettings)
        user.userFolders.push_back(
            shellFolder(f.shellName, user.profile + "\\" + std::string(f.defaultName)));
    user.userFolders.push_back(user.profile + "\\OneDrive");
    // These are added beside the default OneDrive folder, not in its stead, so the list may hold
    // the same path twice.
    for (std::string_view name : kOneDriveVariables)
        if (std::string path = hiveValue(kEnvironment, name); !path.empty()) user.userFolders.push_back(path);
}

}  // namespace

std::string UserPlaces::variable(std::string_view upperName) const {
    for (const auto& [name, path] : variables)
        if (name == upperName) return path;
    return {};
}

// The pointer leads into the profiles vector and holds only while that vector is neither changed
// nor destroyed.
const UserPlaces* MachineProfiles::find(std::string_view sid) const {
    for (const UserPlaces& p : profiles)
        if (p.cleanable && sameText(p.sid, sid)) return &p;
    return nullptr;
}

MachineProfiles readMachineProfiles(Profiles& profiles, Registry& registry, System& system, Files& files) {
    MachineProfiles out;
    const std::optional<ProfileList> list = profiles.profileList();
    if (!list) return out;
    out.listRead = true;
    out.profilesFolder = placeFrom(system, list->profilesFolder, nullptr);
    out.publicFolder = placeFrom(system, list->publicFolder, nullptr);
    out.defaultFolder = placeFrom(system, list->defaultFolder, nullptr);
    out.programData = placeFrom(system, list->programData, nullptr);

    // Where no profile of a person can be: its entry is never cleaned.
    std::vector<std::string> systemPlaces;
    for (std::string_view name :
         {"SystemRoot", "windir", "ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"})
        if (std::string path = machineVariable(system, name); !path.empty()) systemPlaces.push_back(path);

    for (const ProfileEntry& entry : list->profiles) {
        UserPlaces user;
        user.sid = entry.sid;
        user.hiveLoaded = entry.hiveLoaded;
        // No user is passed, so an entry whose folder is written with a per-user variable yields
        // no place.
        user.profile = placeFrom(system, entry.folder, nullptr);
        if (user.profile.empty()) {
            out.profiles.push_back(std::move(user));  // malformed, or a drive's root: names no place
            continue;
        }
        // Done before cleanable is decided, because protectedPlaces uses the places of entries
        // that may not be cleaned as well.
        readPlaces(user, registry, system);
        const bool systemPlace = std::any_of(systemPlaces.begin(), systemPlaces.end(),
                                             [&](const std::string& p) { return isWithin(user.profile, p); });
        const std::optional<ResolvedPath> real = files.resolve(user.profile);
        user.cleanable =
            isWellFormedSid(user.sid) && !systemPlace && real && (real->attributes & kFolderAttribute);
        if (user.cleanable)
            if (const std::optional<Account> account = profiles.findAccount(user.sid))
                user.name = account->name;
        out.profiles.push_back(std::move(user));
    }
    return out;
}

bool isServiceAccount(std::string_view sid) {
    return sameText(sid, "S-1-5-18") || sameText(sid, "S-1-5-19") || sameText(sid, "S-1-5-20");
}

Audience defaultAudience(Profiles& profiles, bool everyoneForService) {
    // A desktop user without a SID, or one that is a service account, is passed over and the
    // process's account decides.
    if (const std::optional<Account> user = profiles.desktopUser();
        user && !user->sid.empty() && !isServiceAccount(user->sid))
        return {Audience::Kind::One, *user};
    const Account process = profiles.processAccount();
    if (process.sid.empty()) return {};
    if (isServiceAccount(process.sid))
        return everyoneForService ? Audience{Audience::Kind::Everyone, {}} : Audience{};
    return {Audience::Kind::One, process};
}

std::string expandFor(System& system, std::string_view text, const UserPlaces* user) {
    // Without a per-user name the whole text can go to the system in one call.
    if (!namesPerUserPlace(text)) return system.expandEnvironment(text);
    // Name by name: a per-user name from the user's places, any other from the system.
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text[i] == '%' ? text.find('%', i + 1) : std::string_view::npos;
        // A percent sign with no partner, or directly followed by another, is copied as plain
        // text, and the scan moves on by one character.
        if (end == std::string_view::npos || end == i + 1) {
            out += text[i++];
            continue;
        }
        const std::string_view written = text.substr(i, end - i + 1);
        const std::string name = upper(text.substr(i + 1, end - i - 1));
        if (!isPerUserVariable(name)) {
            out += system.expandEnvironment(written);
        } else if (const std::string value = user ? user->variable(name) : std::string(); !value.empty()) {
            out += value;
        } else {
            out += written;
        }
        // Continues behind the closing percent sign, so an inserted value is not itself scanned
        // for variables.
        i = end + 1;
    }
    return out;
}

bool namesPerUserPlace(std::string_view text) {
    std::size_t i = 0;
    while ((i = text.find('%', i)) != std::string_view::npos) {
        const std::size_t end = text.find('%', i + 1);
        if (end == std::string_view::npos) return false;
        if (isPerUserVariable(upper(text.substr(i + 1, end - i - 1)))) return true;
        // Signs are taken in pairs, so a closing one never opens the next name: in "%A%TEMP%" the
        // pair is "%A%", and TEMP is not seen as a variable.
        i = end + 1;
    }
    return false;
}

}  // namespace xl
