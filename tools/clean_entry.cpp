#include "tools/clean_entry.h"

#include <algorithm>
#include <deque>

#include "app/text_rules.h"
#include "tools/wildcard.h"

namespace xl {

namespace {

// Only a full path names a file: a drive's root ("C:\...") or a share ("\\server\..."). Anything else would
// be resolved against whatever the current directory happens to be, which is never what a list means; so is
// a drive-relative path such as "C:x".
bool isFullPath(std::string_view path) {
    if (path.starts_with("\\\\")) return true;
    return path.size() >= 3 && path[1] == ':' && path[2] == '\\' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// A file may go when the file system places it inside the entry's folder and outside every protected place.
std::function<bool(std::string_view)> mayDelete(const std::string& root, const ProtectedPlaces& places) {
    return [&root, &places](std::string_view resolved) {
        const std::string path = normalisePath(resolved);
        return !path.empty() && (root.empty() || isWithin(path, root)) && !isProtectedFile(path, places);
    };
}

EntryResult cleanPlain(Files& files, const CleanTarget& target, const ProtectedPlaces& places) {
    // A name that nothing has comes back as Missing; a delete that failed is a missing file too when the
    // system says the name is not there (an unusable name, a drive that is not there). A file it cannot tell
    // about counts as left: it may well be there.
    EntryResult result;
    const Removal removal = files.deleteFileIf(target.path, mayDelete({}, places));
    switch (removal.status) {
        case Removal::Status::Deleted:
            result.deleted = 1;
            result.freed = removal.size;
            break;
        case Removal::Status::Refused:
            result.protectedFiles = 1;
            break;
        case Removal::Status::Missing:
            break;
        case Removal::Status::Failed:
            if (files.presence(target.path) != Files::Presence::Absent) result.left = 1;
            break;
    }
    return result;
}

EntryResult cleanPattern(Files& files, System& system, const CleanTarget& target,
                         const ProtectedPlaces& places, const std::function<bool()>& stop) {
    EntryResult result;
    result.pattern = true;
    // The whole list is taken before the first delete, so the deletes cannot disturb the walk.
    const Collection found = collectPattern(files, system, target, places, stop);
    result.unreadableFolders = found.unreadableFolders;
    result.limitReached = found.limitReached;
    if (stop()) {
        result.stopped = true;
        return result;
    }

    std::vector<const TargetFile*> candidates;
    std::vector<std::string> paths;
    for (const TargetFile& file : found.files) {
        if (file.isProtected) {
            ++result.protectedFiles;
            continue;
        }
        candidates.push_back(&file);
        paths.push_back(file.path);
    }
    if (candidates.empty()) return result;
    const std::vector<Removal> removals = files.deleteFilesIf(paths, mayDelete(found.root, places), stop);
    if (stop()) {
        result.stopped = true;
        return result;
    }

    // Whether each file is gone is what counts, not what its delete said (a file still open elsewhere goes
    // only when it is closed). Each is asked by name: a listing that failed must never read as all gone, and
    // a file the system cannot tell about is taken as still there.
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Removal& removal = removals[i];
        if (removal.status == Removal::Status::Refused) {
            ++result.protectedFiles;
        } else if (!removal.gone && files.presence(candidates[i]->path) != Files::Presence::Absent) {
            ++result.left;
        } else {
            ++result.deleted;
            if (removal.status != Removal::Status::Missing) result.freed += candidates[i]->size;  // as listed
        }
    }
    return result;
}

}  // namespace

CleanTarget cleanTarget(System& system, std::string_view path, std::string_view secondField) {
    return cleanTargetFrom(system.expandEnvironment(path), secondField);
}

CleanTarget cleanTargetFor(System& system, std::string_view path, std::string_view secondField,
                           const UserPlaces* user) {
    // A per-user place of nobody names nothing: never a guess at whose it is.
    if (user == nullptr && namesPerUserPlace(path)) return {};
    return cleanTargetFrom(expandFor(system, path, user), secondField);
}

CleanTarget cleanTargetFrom(std::string expanded, std::string_view secondField) {
    CleanTarget target;
    target.path = std::move(expanded);
    std::replace(target.path.begin(), target.path.end(), '/', '\\');
    if (!isFullPath(target.path)) return target;
    // "?" alone does not make a pattern: such a path names one file, and no file has that name.
    if (target.path.find('*') == std::string::npos) {
        target.kind = CleanTarget::Kind::Plain;
        return target;
    }
    const std::size_t slash = target.path.rfind('\\');
    target.kind = CleanTarget::Kind::Pattern;
    target.folder = target.path.substr(0, slash + 1);
    target.namePattern = target.path.substr(slash + 1);
    target.recursive = text::trim(secondField) == kRecursiveField;
    return target;
}

Collection collectPattern(Files& files, System& system, const CleanTarget& target,
                          const ProtectedPlaces& places, const std::function<bool()>& stop) {
    Collection out;
    // A wildcard in a folder name stands for nothing: only the last component is a pattern.
    if (target.kind != CleanTarget::Kind::Pattern || target.folder.find('*') != std::string::npos) return out;
    const std::optional<ResolvedPath> root = files.resolve(normalisePath(target.folder));
    if (!root || !(root->attributes & kFolderAttribute)) return out;
    out.root = normalisePath(root->path);
    if (out.root.empty()) return out;

    const std::uint32_t started = system.tickCount();
    std::deque<std::pair<std::string, int>> folders{{out.root, 0}};
    while (!folders.empty()) {
        if (stop()) break;
        if (system.tickCount() - started > kMaxWalkMs) {
            out.limitReached = true;
            break;
        }
        const auto [folder, depth] = folders.front();
        folders.pop_front();
        const std::optional<std::vector<FolderItem>> items = files.listFolder(folder);
        if (!items) {
            ++out.unreadableFolders;
            continue;
        }
        const bool isProtected = isProtectedFolder(folder, places);
        const std::string prefix = folder.ends_with('\\') ? folder : folder + "\\";
        for (const FolderItem& item : *items) {
            if (item.attributes & kFolderAttribute) {
                // A link, junction or mount point leads elsewhere: never entered, whatever it names.
                if (target.recursive && !(item.attributes & kReparsePointAttribute)) {
                    if (depth < kMaxWalkDepth)
                        folders.emplace_back(prefix + item.name, depth + 1);
                    else
                        out.limitReached = true;
                }
                continue;
            }
            if (matchesWildcard(target.namePattern, item.name))
                out.files.push_back(
                    {prefix + item.name, item.size, isProtected || isKeptFileName(item.name)});
        }
    }
    return out;
}

EntrySize measureEntry(Files& files, System& system, const CleanTarget& target, const ProtectedPlaces& places,
                       const std::function<bool()>& stop) {
    EntrySize size;
    if (target.kind == CleanTarget::Kind::Plain) {
        const std::optional<ResolvedPath> file = files.resolve(target.path);
        if (!file || (file->attributes & kFolderAttribute)) return size;
        if (isProtectedFile(file->path, places)) {
            size.protectedFiles = 1;
        } else {
            size.files = 1;
            size.bytes = file->size;
        }
        return size;
    }
    for (const TargetFile& file : collectPattern(files, system, target, places, stop).files) {
        if (file.isProtected) {
            ++size.protectedFiles;
        } else {
            ++size.files;
            size.bytes += file.size;
        }
    }
    return size;
}

EntryResult cleanTargetNow(Files& files, System& system, const CleanTarget& target,
                           const ProtectedPlaces& places, const std::function<bool()>& stop) {
    switch (target.kind) {
        case CleanTarget::Kind::Plain:
            return cleanPlain(files, target, places);
        case CleanTarget::Kind::Pattern:
            return cleanPattern(files, system, target, places, stop);
        case CleanTarget::Kind::Unusable:
            break;
    }
    return {};  // names nothing
}

}  // namespace xl
