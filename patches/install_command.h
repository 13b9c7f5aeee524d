// How a downloaded patch is installed, by its file type.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "app/host.h"

namespace xl {

// The silent, no-restart installation of the file at `path` (a quoted path on every command line):
//   .exe  the installer itself with /passive /norestart
//   .msu  the system's wusa.exe with /quiet /norestart
//   .cab  the system's DISM.exe adding the package to the running system, /Quiet /NoRestart
//   .msi  the system's msiexec.exe /i with /passive /norestart
// The type is the name's extension in any case; nullopt for any other type. `systemFolder` has no trailing
// backslash. The request waits for the process and hides its window.
std::optional<RunRequest> installCommand(std::string_view path, std::string_view systemFolder);

// The longest path a program is started from, or handed to the system's installers: MAX_PATH less its NUL,
// counted in UTF-16 units as Windows counts. A longer one can be written (the program is long-path aware)
// but never started.
inline constexpr std::size_t kMaxStartablePath = 259;
bool startablePath(std::string_view path);

// Exit codes of a finished installation: 0, or 3010 / 1641 when it needs (or has begun) a restart.
bool installSucceeded(const RunResult& result);
// A finished installation that takes effect only after a restart: 3010, or 1641 (the installer has begun
// one).
bool restartNeeded(const RunResult& result);

}  // namespace xl
