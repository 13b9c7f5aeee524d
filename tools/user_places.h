// Whose files: every profile on the machine, each with its per-user places taken from that user's own
// settings, and the person the program acts for.
//
// A per-user place (%USERPROFILE%, %APPDATA%, %LOCALAPPDATA%, %TEMP%, %TMP%, the user folders) is read from
// the user's own hive when it is loaded (the shell-folder and environment values, expanded against that
// user's profile), else it is the profile folder's default. It never comes from the process's environment:
// the process may run as someone else (SYSTEM under a task, an administrator who elevated it).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/host.h"

namespace xl {

// The variables a list line may use that name one user's places; any other comes from the system.
inline constexpr std::string_view kPerUserVariables[] = {"USERPROFILE", "APPDATA", "LOCALAPPDATA", "TEMP",
                                                         "TMP"};

// One profile and its places, each a normalised full path.
struct UserPlaces {
    std::string sid;
    std::string name;     // "DOMAIN\name"; empty when the system cannot name the account
    std::string profile;  // the profile's folder; empty when the entry names none
    // The entry may be cleaned: a full path to a folder that exists, not a drive's root, not in the Windows
    // or a program-files folder, under a well-formed SID. An entry that is not cleanable still protects.
    bool cleanable = false;
    bool hiveLoaded = false;
    std::vector<std::pair<std::string, std::string>> variables;  // upper-case name (kPerUserVariables), path
    // Desktop, Documents, Downloads, Pictures, Music, Videos, Favorites and OneDrive, where the user's
    // settings put them (another drive, a share) or where they are by default.
    std::vector<std::string> userFolders;

    // The value of a per-user variable; empty when it has none.
    std::string variable(std::string_view upperName) const;
};

struct MachineProfiles {
    // The list's own values, normalised; empty when missing or unusable.
    std::string profilesFolder;
    std::string publicFolder;
    std::string defaultFolder;
    std::string programData;
    std::vector<UserPlaces> profiles;  // every entry of the list, cleanable or not, in the list's order
    bool listRead = false;             // false: the system's list could not be read

    // The cleanable profile of this SID; nullptr when there is none.
    const UserPlaces* find(std::string_view sid) const;
};

// The machine's profiles as the system lists them, each with its places.
MachineProfiles readMachineProfiles(Profiles& profiles, Registry& registry, System& system, Files& files);

// Whose per-user places the clean-up and the icon repair take.
struct Audience {
    enum class Kind { Nobody, One, Everyone };
    Kind kind = Kind::Nobody;
    Account account;  // One: the person
    bool operator==(const Audience&) const = default;
};

// SYSTEM, LOCAL SERVICE and NETWORK SERVICE: accounts without a person or caches worth cleaning.
bool isServiceAccount(std::string_view sid);

// The person the program acts for unless told otherwise: the desktop's user; in a session without one the
// account the process runs as; and for a service account (SYSTEM under a task) everyone, when
// `everyoneForService` says so (the clean-up), else nobody (a setting of one person, such as the icon size).
Audience defaultAudience(Profiles& profiles, bool everyoneForService);

// `text` with each per-user variable taken from `user` (none when `user` is null: such a name then stays as
// written) and every other variable from the system. Names compare without case.
std::string expandFor(System& system, std::string_view text, const UserPlaces* user);

// True when `text` uses a per-user variable.
bool namesPerUserPlace(std::string_view text);

}  // namespace xl
