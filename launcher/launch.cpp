#include "launcher/launch.h"

namespace xl::launcher {

std::wstring programFolder(std::wstring_view programPath) {
    std::size_t slash = programPath.find_last_of(L'\\');
    if (slash == std::wstring_view::npos) return {};
    return std::wstring(programPath.substr(0, slash + 1));
}

std::optional<std::wstring> besideLibraryPath(std::wstring_view programPath) {
    std::wstring folder = programFolder(programPath);
    if (folder.empty()) return std::nullopt;
    return folder + std::wstring(kBesideLibrary);
}

std::optional<std::wstring> installedLibraryPath(std::wstring_view installFolder) {
    if (installFolder.empty()) return std::nullopt;
    std::wstring path(installFolder);
    if (path.back() != L'\\') path += L'\\';
    path += kInstalledLibrary;
    if (path.size() > kMaxPathLength) return std::nullopt;
    return path;
}

namespace {

int fail(Platform& platform, LibraryHandle library) {
    if (library != nullptr) platform.release(library);
    platform.showFailure();
    return kFailureExitCode;
}

}  // namespace

int launch(Platform& platform, const ProgramImage& image) {
    LibraryHandle library = nullptr;
    if (auto beside = besideLibraryPath(platform.programPath())) library = platform.load(*beside);
    if (library == nullptr) {
        // Only without a library beside the program is the install path looked up.
        std::optional<std::wstring> folder = platform.installPath();
        if (!folder) return fail(platform, nullptr);
        std::optional<std::wstring> installed = installedLibraryPath(*folder);
        if (!installed) return fail(platform, nullptr);
        library = platform.load(*installed);
        if (library == nullptr) return fail(platform, nullptr);
    }
    GetNewSockFn getNewSock = platform.findGetNewSock(library);
    if (getNewSock == nullptr) return fail(platform, library);
    std::uintptr_t run = getNewSock(static_cast<std::int32_t>(kGetNewSockArgument));
    // Calling anything else would crash the process with no word to the user.
    if (run == 0 || !platform.isCodeOf(library, run)) return fail(platform, library);
    // The run function normally ends the process itself; a negative result means it refused the image and has
    // already told the user.
    int result = reinterpret_cast<RunProgramFn>(run)(&image);
    return result < 0 ? kFailureExitCode : 0;
}

}  // namespace xl::launcher
