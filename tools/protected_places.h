// The places no clean-up list can reach, whatever it says: what Windows, the installed programs and the
// user's own files need.
//
// A file is protected when the folder it lies in is a drive's root; the Windows folder or any folder below it
// (except its temporary, update-download, crash-dump and servicing-log folders); a program-files folder or
// below; a user profile's own folder (its AppData below stays reachable); or a profile's Desktop, Documents,
// Downloads, Pictures, Music, Videos, Favorites or OneDrive folder, or below. The folder given must be the
// one the file system resolved (links followed, long names): the rules compare names, not what they lead to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/host.h"

namespace xl {

struct ProtectedPlaces {
    std::vector<std::string> systemRoots;      // C:\Windows
    std::vector<std::string> programFolders;   // C:\Program Files, C:\Program Files (x86)
    std::vector<std::string> profilesFolders;  // C:\Users: every folder directly in it is a profile
    // The profiles' own folders (Documents, Desktop, ...) where a link takes them elsewhere, as resolved.
    std::vector<std::string> userFolders;
};

// This machine's places, from %SystemRoot%, %ProgramFiles%, %ProgramFiles(x86)%, %ProgramW6432% and the
// folder that holds %USERPROFILE%, each both as written and as the file system resolves it. A variable that
// is not set names no place.
ProtectedPlaces protectedPlaces(System& system, Files& files);

// A full path in one spelling: backslashes, no "\\?\" prefix, no doubled separators, "." and ".." taken
// out, no trailing separator except after a drive ("C:\"). Empty when ".." would climb above the root.
std::string normalisePath(std::string_view path);

// True when a file lying directly in `folder` must not be deleted. Letters compare without case.
bool isProtectedFolder(std::string_view folder, const ProtectedPlaces& places);

// True when `path` is `folder` itself or lies below it (both normalised, compared without case).
bool isWithin(std::string_view path, std::string_view folder);

// The folder part of a full path: everything before its last backslash ("C:\a.txt" gives "C:\").
std::string parentFolder(std::string_view path);

}  // namespace xl
