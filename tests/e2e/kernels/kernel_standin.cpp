// A stand-in for the kernel library, so the launcher can be tested with real files and the real registry.
// It writes marker files beside itself, named after its own file:
//   <file>.sock      GetNewSock was called; holds the argument it got
//   <file>.ran       the run function was called; holds "image ok" or "image bad"
//   <file>.released  the library was unloaded by FreeLibrary (not by the process ending)
// and the wild one reads <file>.answer, which names the address its GetNewSock hands back.
#include <windows.h>

#include <cstdint>
#include <string>

#include "app/image.h"

namespace {

HMODULE self = nullptr;

std::wstring besideSelf(const wchar_t* suffix) {
    wchar_t path[4096] = {};
    DWORD n = GetModuleFileNameW(self, path, 4000);
    if (n == 0 || n >= 4000) return {};
    return std::wstring(path, n) + suffix;
}

void mark(const wchar_t* suffix, const std::string& content) {
    std::wstring file = besideSelf(suffix);
    if (file.empty()) return;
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

#ifdef KERNEL_WILD
int someData = 42;  // writable data: never executable

std::string answer() {
    HANDLE h = CreateFileW(besideSelf(L".answer").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    char text[64] = {};
    DWORD got = 0;
    ReadFile(h, text, sizeof text - 1, &got, nullptr);
    CloseHandle(h);
    return std::string(text, got);
}

std::uintptr_t wildAddress() {
    const auto base = reinterpret_cast<std::uintptr_t>(self);
    const std::string which = answer();
    if (which == "data") return reinterpret_cast<std::uintptr_t>(&someData);
    if (which == "header") return base;  // inside the image, but its headers
    if (which == "beyond") {             // just past the image's end
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        return base + nt->OptionalHeader.SizeOfImage;
    }
    if (which == "foreign")  // code, but another library's
        return reinterpret_cast<std::uintptr_t>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount")));
    return 0x1000;  // the lowest page, never mapped
}
#endif

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) self = instance;
    // reserved is null when FreeLibrary unloads us, non-null when the process is ending.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) mark(L".released", "");
    return TRUE;
}

#if defined(KERNEL_RUNS) || defined(KERNEL_ZERO) || defined(KERNEL_WILD)
// The run function's address comes back as a plain integer; 0 means failure.
extern "C" __declspec(dllexport) std::uintptr_t GetNewSock(std::int32_t argument) {
    mark(L".sock", std::to_string(argument));
#if defined(KERNEL_RUNS)
    return reinterpret_cast<std::uintptr_t>(&run);
#elif defined(KERNEL_WILD)
    return wildAddress();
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
