#include "tools/protected_places.h"

#include <algorithm>
#include <array>

namespace xl {

namespace {

// The folders under the Windows folder that hold only what may go: temporary files, downloaded updates
// (fetched again when needed), crash dumps, servicing logs, and the delivery-optimisation cache (copies of
// updates kept to share with other computers; both places it has had).
constexpr std::array<std::string_view, 6> kWindowsCleanable = {
    "Temp",
    "SoftwareDistribution\\Download",
    "Minidump",
    "Logs\\CBS",
    "SoftwareDistribution\\DeliveryOptimization\\Cache",
    "ServiceProfiles\\NetworkService\\AppData\\Local\\Microsoft\\Windows\\DeliveryOptimization\\Cache"};

// A profile's folders that hold the user's own files.
constexpr std::array<std::string_view, 8> kUserFolders = {"Desktop", "Documents", "Downloads", "Pictures",
                                                          "Music",   "Videos",    "Favorites", "OneDrive"};

// Under a profile's roaming and local AppData: where Windows keeps the user's data-protection keys, saved
// credentials, certificates' private keys and the credential vault. Losing them loses for good everything
// Windows encrypted for the user.
constexpr std::array<std::string_view, 5> kKeyStores = {"Microsoft\\Protect", "Microsoft\\Credentials",
                                                        "Microsoft\\Crypto", "Microsoft\\SystemCertificates",
                                                        "Microsoft\\Vault"};

// Browsers' saved passwords and the keys that open them: Chrome and Edge ("Login Data", its journal, and
// "Local State" with the key), Firefox (logins, key and certificate databases).
constexpr std::array<std::string_view, 12> kKeptFileNames = {"Login Data",
                                                             "Login Data-journal",
                                                             "Login Data For Account",
                                                             "Login Data For Account-journal",
                                                             "Local State",
                                                             "logins.json",
                                                             "logins-backup.json",
                                                             "key4.db",
                                                             "key3.db",
                                                             "signons.sqlite",
                                                             "cert9.db",
                                                             "cert8.db"};

// The program's own data folder below %ProgramData%: the service record lives there.
constexpr std::string_view kDataFolderName = "Xiuling";

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// "C:\" or "\\server\share\" (with its separator); empty when the path has neither, when the server's or the
// share's name is empty ("\\server\\share" names no share), or when a device prefix stands where the server
// would ("\\.\" or "\\?\" left after one prefix was taken off).
std::string_view rootOf(std::string_view path) {
    if (path.size() >= 3 && path[1] == ':' && path[2] == '\\') return path.substr(0, 3);
    if (path.starts_with("\\\\")) {
        std::size_t server = path.find('\\', 2);
        if (server == std::string_view::npos || server == 2) return {};
        if (const std::string_view name = path.substr(2, server - 2); name == "." || name == "?") return {};
        std::size_t share = path.find('\\', server + 1);
        if (share == server + 1) return {};
        return share == std::string_view::npos ? path : path.substr(0, share + 1);
    }
    return {};
}

// The path's components after `base` (which it must lie within), as one text; empty for `base` itself.
std::string_view below(std::string_view path, std::string_view base) {
    if (path.size() == base.size()) return {};
    return path.substr(base.ends_with('\\') ? base.size() : base.size() + 1);
}

bool isUserFolder(std::string_view name) {
    for (std::string_view f : kUserFolders)
        if (sameText(name, f)) return true;
    // A work or school account's folder is "OneDrive - <organisation>".
    return name.size() > 11 && sameText(name.substr(0, 11), "OneDrive - ");
}

// Where the file system puts an existing folder; empty when it is missing or cannot be resolved.
std::string resolved(Files& files, const std::string& path) {
    if (path.empty()) return {};
    const std::optional<ResolvedPath> real = files.resolve(path);
    return real ? normalisePath(real->path) : std::string();
}

}  // namespace

ProtectedPlaces protectedPlaces(System& system, Files& files, const MachineProfiles& profiles) {
    ProtectedPlaces places;
    // The place as written and, when a link takes it elsewhere, where it really is.
    const auto add = [&](std::vector<std::string>& list, const std::string& written) {
        for (const std::string& path : {written, resolved(files, written)})
            if (!path.empty() && std::none_of(list.begin(), list.end(),
                                              [&](const std::string& p) { return sameText(p, path); }))
                list.push_back(path);
    };
    const auto variable = [&](std::string_view name) {
        std::string written;
        written.append("%").append(name).append("%");
        std::string value = system.expandEnvironment(written);
        return value == written ? std::string() : normalisePath(value);
    };
    // A profile entry at a drive's root names no profile: it adds nothing (the root is kept anyway).
    const auto addProfile = [&](const std::string& folder) {
        if (!folder.empty() && folder != rootOf(folder)) add(places.profileFolders, folder);
    };
    const auto addKeyStores = [&](const std::string& appData) {
        if (appData.empty() || appData == rootOf(appData)) return;
        for (std::string_view store : kKeyStores)
            add(places.keptFolders, appData + "\\" + std::string(store));
    };
    add(places.systemRoots, variable("SystemRoot"));
    for (std::string_view name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"})
        add(places.programFolders, variable(name));

    for (const std::string& programData : {variable("ProgramData"), profiles.programData})
        if (!programData.empty()) add(places.keptFolders, programData + "\\" + std::string(kDataFolderName));

    if (!profiles.profilesFolder.empty() && profiles.profilesFolder != rootOf(profiles.profilesFolder))
        add(places.profilesFolders, profiles.profilesFolder);
    addProfile(profiles.publicFolder);
    addProfile(profiles.defaultFolder);
    for (const UserPlaces& user : profiles.profiles) {
        if (user.profile.empty()) continue;
        addProfile(user.profile);
        for (const std::string& folder : user.userFolders)
            if (folder != rootOf(folder)) add(places.userFolders, folder);
        addKeyStores(user.variable("APPDATA"));
        addKeyStores(user.variable("LOCALAPPDATA"));
        addKeyStores(user.profile + "\\AppData\\Roaming");
        addKeyStores(user.profile + "\\AppData\\Local");
    }

    // The process's own profile, as it always was: it adds to what the list says, never takes away.
    const std::string profile = variable("USERPROFILE");
    if (!profile.empty() && profile != rootOf(profile)) {
        addProfile(profile);
        add(places.profilesFolders, parentFolder(profile));
        addKeyStores(variable("APPDATA"));
        addKeyStores(variable("LOCALAPPDATA"));
    }
    // A profile's Documents or Desktop may be a link to another place (Wine links them to the Unix home):
    // that place holds the user's files just the same.
    std::vector<std::string> profileRoots = places.profileFolders;
    for (const std::string& folder : places.profilesFolders) {
        const auto items = files.listFolder(folder);
        if (!items) continue;
        for (const FolderItem& item : *items)
            if (item.attributes & kFolderAttribute) profileRoots.push_back(folder + "\\" + item.name);
    }
    for (const std::string& root : profileRoots) {
        for (std::string_view name : kUserFolders) {
            const std::string written = root + "\\" + std::string(name);
            const std::string real = resolved(files, written);
            if (!real.empty() && !sameText(real, written)) add(places.userFolders, real);
        }
    }
    return places;
}

bool isKeptFileName(std::string_view name) {
    return std::any_of(kKeptFileNames.begin(), kKeptFileNames.end(),
                       [&](std::string_view kept) { return sameText(name, kept); });
}

bool isProtectedFile(std::string_view path, const ProtectedPlaces& places) {
    const std::string p = normalisePath(path);
    if (p.empty()) return true;
    return isKeptFileName(std::string_view(p).substr(p.rfind('\\') + 1)) ||
           isProtectedFolder(parentFolder(p), places);
}

std::string normalisePath(std::string_view path) {
    std::string p(path);
    std::replace(p.begin(), p.end(), '/', '\\');
    // The long-path forms "\\?\C:\..." and "\\?\UNC\server\..." name what the plain forms name.
    if (p.starts_with("\\\\?\\UNC\\")) {
        p.erase(2, 6);
    } else if (p.starts_with("\\\\?\\") || p.starts_with("\\\\.\\")) {
        p.erase(0, 4);
    }
    const std::string root(rootOf(p));
    if (root.empty()) return {};
    std::vector<std::string_view> parts;
    std::string_view rest = std::string_view(p).substr(root.size());
    while (!rest.empty()) {
        std::size_t slash = rest.find('\\');
        std::string_view part = rest.substr(0, slash);
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return {};
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out = root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '\\';
        out += parts[i];
    }
    return out;
}

bool isWithin(std::string_view path, std::string_view folder) {
    if (folder.empty() || path.size() < folder.size() || !sameText(path.substr(0, folder.size()), folder))
        return false;
    return path.size() == folder.size() || folder.ends_with('\\') || path[folder.size()] == '\\';
}

std::string parentFolder(std::string_view path) {
    std::size_t slash = path.rfind('\\');
    if (slash == std::string_view::npos) return {};
    std::string_view root = rootOf(path);
    if (!root.empty() && slash < root.size()) return std::string(root);
    return std::string(path.substr(0, slash));
}

bool isProtectedFolder(std::string_view folder, const ProtectedPlaces& places) {
    const std::string f = normalisePath(folder);
    // A folder that cannot be named in full cannot be placed: it is kept, never guessed at.
    if (f.empty() || f == rootOf(f)) return true;

    for (const std::string& windows : places.systemRoots) {
        if (!isWithin(f, windows)) continue;
        std::string_view inside = below(f, windows);
        return std::none_of(kWindowsCleanable.begin(), kWindowsCleanable.end(),
                            [&](std::string_view c) { return isWithin(inside, c); });
    }
    for (const std::string& programs : places.programFolders)
        if (isWithin(f, programs)) return true;
    for (const std::string& userFolder : places.userFolders)
        if (isWithin(f, userFolder)) return true;
    for (const std::string& kept : places.keptFolders)
        if (isWithin(f, kept)) return true;
    for (const std::string& profile : places.profileFolders) {
        if (!isWithin(f, profile)) continue;
        std::string_view inside = below(f, profile);
        if (inside.empty() || isUserFolder(inside.substr(0, inside.find('\\')))) return true;
    }

    for (const std::string& profiles : places.profilesFolders) {
        if (!isWithin(f, profiles)) continue;
        std::string_view inside = below(f, profiles);
        if (inside.empty()) return false;  // the folder of all profiles is no profile
        std::size_t slash = inside.find('\\');
        if (slash == std::string_view::npos) return true;  // a profile's own folder
        std::string_view next = inside.substr(slash + 1);
        return isUserFolder(next.substr(0, next.find('\\')));
    }
    return false;
}

}  // namespace xl
