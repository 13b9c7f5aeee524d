// The launcher's decisions, apart from the system calls that carry them out, so they can be tested anywhere.
//
// The executable finds the host library: "krnln.fnr" in the program's own folder wins; otherwise "krnln.fne"
// in the folder that the runtime's install path names (HKEY_CURRENT_USER "Software\FlySky\E\Install", value
// "Path"). It asks the library's GetNewSock(1000) for the run function and hands it the program image. Any
// failure releases a loaded library, shows one fixed message box and ends with exit code -1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/image.h"

namespace xl::launcher {

inline constexpr std::wstring_view kBesideLibrary = L"krnln.fnr";
inline constexpr std::wstring_view kInstalledLibrary = L"krnln.fne";
inline constexpr std::wstring_view kFailureText =
    L"Not found the kernel library or the kernel library is invalid!";
inline constexpr std::wstring_view kFailureCaption = L"Error";
inline constexpr std::uint32_t kFailureStyle = 0x10;  // error icon, one OK button
inline constexpr int kFailureExitCode = -1;
// The longest path the wide-character API accepts; an install path that would exceed it is refused.
inline constexpr std::size_t kMaxPathLength = 32767;

// The program's folder with its trailing backslash: everything up to and including the last backslash of the
// program's full path; empty when the path has none.
std::wstring programFolder(std::wstring_view programPath);

// The library beside the program; nullopt when the program's folder is unknown.
std::optional<std::wstring> besideLibraryPath(std::wstring_view programPath);

// "krnln.fne" in the install folder, a backslash added when the folder lacks one; nullopt for an empty folder
// or a path longer than kMaxPathLength.
std::optional<std::wstring> installedLibraryPath(std::wstring_view installFolder);

using LibraryHandle = void*;
using GetNewSockFn = std::uintptr_t (*)(std::int32_t);

// The system calls the launcher makes.
class Platform {
  public:
    virtual std::wstring programPath() = 0;                    // empty when unknown
    virtual LibraryHandle load(const std::wstring& path) = 0;  // nullptr when it does not load
    virtual std::optional<std::wstring> installPath() = 0;     // the registry value; nullopt when unreadable
    virtual GetNewSockFn findGetNewSock(LibraryHandle library) = 0;
    // True when `address` lies inside an executable section of `library`'s own image: the only place a run
    // function handed back by that library can be.
    virtual bool isCodeOf(LibraryHandle library, std::uintptr_t address) = 0;
    virtual void release(LibraryHandle library) = 0;
    virtual void showFailure() = 0;

  protected:
    ~Platform() = default;
};

// Finds and loads the library, runs the program and gives the process exit code: 0 when the run function
// returned normally, kFailureExitCode after the failure message (or when the run function refused the image).
// An address from GetNewSock that is not code of the library is never called: it fails like a 0.
int launch(Platform& platform, const ProgramImage& image);

}  // namespace xl::launcher
