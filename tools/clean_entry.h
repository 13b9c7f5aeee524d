// One entry of the clean-up list: what it stands for, what it would remove now, and removing it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/host.h"
#include "tools/protected_places.h"
#include "tools/user_places.h"

namespace xl {

// The second field that makes a pattern take the folders below its folder too.
inline constexpr std::string_view kRecursiveField = "递归";

// A walk goes no deeper than this below the entry's folder, and gives up on an entry after this long: a tree
// that loops or never ends cannot hold the clean-up.
inline constexpr int kMaxWalkDepth = 32;
inline constexpr std::uint32_t kMaxWalkMs = 120000;

struct CleanTarget {
    enum class Kind { Unusable, Plain, Pattern };
    Kind kind = Kind::Unusable;  // Unusable: not a full path; it names nothing
    std::string path;            // environment expanded, backslashes only
    std::string folder;          // Pattern: the part up to and including the last backslash
    std::string namePattern;     // Pattern: the part after it
    bool recursive = false;      // Pattern with the second field "递归"
};

// `path` is the entry's first field, `secondField` its second (empty when it has none). Every variable comes
// from the process's environment.
CleanTarget cleanTarget(System& system, std::string_view path, std::string_view secondField);
// The same with each per-user variable (%TEMP%, %LOCALAPPDATA%, ...) taken from `user`'s places; with no
// user, an entry that names a per-user place stands for nothing (Unusable).
CleanTarget cleanTargetFor(System& system, std::string_view path, std::string_view secondField,
                           const UserPlaces* user);
// The target an already expanded path stands for.
CleanTarget cleanTargetFrom(std::string expanded, std::string_view secondField);

// One file an entry stands for.
struct TargetFile {
    std::string path;
    std::uint64_t size = 0;
    bool isProtected = false;
};

// The files a pattern stands for now, protected ones included and marked, in the order the folders list
// them (a folder's files before its subfolders'). `root` is the entry's folder as the file system resolved
// it; the walk never leaves it and never enters a link. Empty when the folder is missing. `stop` is asked
// between folders. What the walk could not look at is counted: folders that could not be listed, and
// whether it gave up at its depth or time limit with folders left to look at.
struct Collection {
    std::string root;
    std::vector<TargetFile> files;
    int unreadableFolders = 0;
    bool limitReached = false;
};
Collection collectPattern(Files& files, System& system, const CleanTarget& target,
                          const ProtectedPlaces& places, const std::function<bool()>& stop);

// What an entry would remove now.
struct EntrySize {
    int files = 0;
    std::uint64_t bytes = 0;
    int protectedFiles = 0;  // found, and kept whatever happens
};
EntrySize measureEntry(Files& files, System& system, const CleanTarget& target, const ProtectedPlaces& places,
                       const std::function<bool()>& stop);

// What removing an entry did, as counts; the page and the console make their texts from it. A plain entry
// counts its one file in one of deleted, left or protectedFiles, or in none when there was no such file.
struct EntryResult {
    bool pattern = false;       // a pattern entry (its outcome counts files)
    int deleted = 0;            // gone: deleted, or gone by itself before its turn
    int left = 0;               // still there after the delete (in use, read-only, no rights), or unknown
    int protectedFiles = 0;     // kept: they lie in a protected place
    std::uint64_t freed = 0;    // bytes that left the disk
    int unreadableFolders = 0;  // a nested pattern's folders that could not be listed
    bool limitReached = false;  // the walk gave up at its depth or time limit
    bool stopped = false;       // `stop` ended the work part-way: nothing else here counts

    int found() const { return deleted + left + protectedFiles; }
    // Something the entry names may still be there: a file left, or a folder not looked at.
    bool failed() const { return left > 0 || unreadableFolders > 0 || limitReached; }
};

// Removes what the entry stands for.
EntryResult cleanTargetNow(Files& files, System& system, const CleanTarget& target,
                           const ProtectedPlaces& places, const std::function<bool()>& stop);

}  // namespace xl
