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
// between folders.
struct Collection {
    std::string root;
    std::vector<TargetFile> files;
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

// Removes what the entry stands for: the outcome for column 1 and the bytes that left the disk. `stopped`
// is set when `stop` ended the work part-way (the outcome is then empty).
struct EntryResult {
    std::string outcome;
    std::uint64_t freed = 0;
    bool stopped = false;
};
EntryResult cleanTargetNow(Files& files, System& system, const CleanTarget& target,
                           const ProtectedPlaces& places, const std::function<bool()>& stop);

}  // namespace xl
