// The places no clean-up list can reach, whatever it says: what Windows, the installed programs and the
// user's own files need.
//
// A file is protected when the folder it lies in is a drive's root; the Windows folder or any folder below it
// (except its temporary, update-download, crash-dump and servicing-log folders); a program-files folder or
// below; a user profile's own folder (its AppData below stays reachable); a profile's Desktop, Documents,
// Downloads, Pictures, Music, Videos, Favorites or OneDrive folder, or below, wherever that user's settings
// put it; the program's own data folder (the service record); or a profile's stores of keys and credentials.
// Every profile the system lists counts, whoever runs the program. Browsers' saved-password files are kept
// wherever they lie. The folder given must be the one the file system resolved (links followed, long names):
// the rules compare names, not what they lead to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/host.h"
#include "tools/user_places.h"

namespace xl {

struct ProtectedPlaces {
    std::vector<std::string> systemRoots;      // C:\Windows
    std::vector<std::string> programFolders;   // C:\Program Files, C:\Program Files (x86)
    std::vector<std::string> profilesFolders;  // C:\Users: every folder directly in it is a profile
    // The profiles' own folders (Documents, Desktop, ...) where a link or the user's settings take them
    // elsewhere, kept whole.
    std::vector<std::string> userFolders;
    // Each profile's own folder, wherever it lies: the files directly in it and its user folders by name.
    std::vector<std::string> profileFolders;
    // Kept whole: the program's own data folder and every profile's stores of keys and credentials.
    std::vector<std::string> keptFolders;
};

// This machine's places, each both as written and as the file system resolves it: %SystemRoot%,
// %ProgramFiles%, %ProgramFiles(x86)% and %ProgramW6432%; the profiles folder, Public and Default of the
// system's list of profiles and every profile in it with its user folders and key stores; the program's data
// folder under %ProgramData%; and, as before, the process's own profile and the folder that holds it. A
// variable that is not set names no place; a profile entry that names no usable place adds none.
ProtectedPlaces protectedPlaces(System& system, Files& files, const MachineProfiles& profiles);

// The names of the files that hold a browser's saved passwords or the key that opens them: kept wherever
// they lie, whatever a list says.
bool isKeptFileName(std::string_view name);

// isProtectedFolder for the file's folder, and isKeptFileName for its name.
bool isProtectedFile(std::string_view path, const ProtectedPlaces& places);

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
