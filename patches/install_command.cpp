/*
 * Maps a patch file's extension to the command that installs it silently, and interprets the
 * result of that run. installCommand() builds the request, startablePath() tells whether the path
 * is short enough to start, and installSucceeded() and restartNeeded() judge the exit code once
 * the process has ended.
 */
#include "patches/install_command.h"

#include <string>

#include "app/utf8.h"

namespace xl {

namespace {

std::string lowerExtension(std::string_view path) {
    std::size_t dot = path.rfind('.');
    std::size_t slash = path.find_last_of("\\/");
    // A dot before the last separator belongs to a folder: "C:\a.b\setup" has no extension and so
    // gets no command.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    std::string ext(path.substr(dot));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// Nothing inside is escaped, so the text must hold no quote itself; patchFileName() refuses names
// with one.
std::string quoted(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out.append(1, '"').append(s).append(1, '"');
    return out;
}

RunRequest hiddenAndWaited(std::string application, std::string commandLine) {
    return {.application = std::move(application),
            .commandLine = std::move(commandLine),
            .wait = true,
            .hidden = true};
}

}  // namespace

std::optional<RunRequest> installCommand(std::string_view path, std::string_view systemFolder) {
    const std::string ext = lowerExtension(path);
    const std::string sys(systemFolder);
    if (ext == ".exe") return hiddenAndWaited(std::string(path), quoted(path) + " /passive /norestart");
    if (ext == ".msu") {
        // Named by its full path, so no search path decides which wusa.exe runs.
        std::string wusa = sys + "\\wusa.exe";
        return hiddenAndWaited(wusa, quoted(wusa) + " " + quoted(path) + " /quiet /norestart");
    }
    if (ext == ".cab") {
        std::string dism = sys + "\\DISM.exe";
        return hiddenAndWaited(
            dism, quoted(dism) + " /Online /Add-Package /PackagePath:" + quoted(path) + " /Quiet /NoRestart");
    }
    if (ext == ".msi") {
        std::string msiexec = sys + "\\msiexec.exe";
        return hiddenAndWaited(msiexec, quoted(msiexec) + " /i " + quoted(path) + " /passive /norestart");
    }
    return std::nullopt;
}

bool startablePath(std::string_view path) {
    return utf8::utf16Length(path) <= kMaxStartablePath;
}

bool installSucceeded(const RunResult& result) {
    // The exit code counts only for a process that started.
    return result.started && (result.exitCode == 0 || restartNeeded(result));
}

bool restartNeeded(const RunResult& result) {
    return result.started && (result.exitCode == 3010 || result.exitCode == 1641);
}

}  // namespace xl
