// A stand-in for the kernel library, so the launcher can be tested with real files and the real registry.
// It writes marker files beside itself, named after its own file:
//   <file>.sock      GetNewSock was called; holds the argument it got
//   <file>.ran       the run function was called; holds "image ok" or "image bad"
//   <file>.released  the library was unloaded by FreeLibrary (not by the process ending)
#include <windows.h>

#include <cstdint>
#include <string>

#include "app/image.h"

namespace {

HMODULE self = nullptr;

void mark(const wchar_t* suffix, const std::string& content) {
    wchar_t path[4096] = {};
    DWORD n = GetModuleFileNameW(self, path, 4000);
    if (n == 0 || n >= 4000) return;
    std::wstring file = std::wstring(path, n) + suffix;
    HANDLE h =
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(h);
}

#ifdef KERNEL_RUNS
int run(const xl::ProgramImage* image) {
    mark(L".ran", xl::imageUnderstood(image) ? "image ok" : "image bad");
    return 0;
}
#endif

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) self = instance;
    // reserved is null when FreeLibrary unloads us, non-null when the process is ending.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) mark(L".released", "");
    return TRUE;
}

#if defined(KERNEL_RUNS) || defined(KERNEL_ZERO)
// The run function's address comes back as a plain integer; 0 means failure.
extern "C" __declspec(dllexport) std::uintptr_t GetNewSock(std::int32_t argument) {
    mark(L".sock", std::to_string(argument));
#ifdef KERNEL_RUNS
    return reinterpret_cast<std::uintptr_t>(&run);
#else
    return 0;
#endif
}
#else
// Something else to export, so that only the missing name tells this library apart.
extern "C" __declspec(dllexport) int GetOldSock(std::int32_t argument) {
    return argument;
}
#endif
