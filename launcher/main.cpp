// The executable's start: the launcher's system calls, and the program image it hands to the host library.
#include <windows.h>

#include "app/entry.h"
#include "app/fault.h"
#include "app/image.h"
#include "host/win32/trace.h"
#include "launcher/launch.h"

namespace {

void programEntry(xl::Host& host) noexcept {
    try {
        xl::runProgram(host);
    } catch (...) {
        // Nothing unwinds into the host library. The entry routine cannot go on: after the report the program
        // ends as a closed window ends it (workers stopped, the release run), with -1.
        host.window.reportFault("program entry", xl::currentExceptionText());
        host.window.endProcess(-1);
    }
}

const xl::ProgramImage kImage = [] {
    xl::ProgramImage image{};
    for (std::size_t i = 0; i < sizeof image.magic; ++i) image.magic[i] = xl::kImageMagic[i];
    image.version = xl::kImageVersion;
    image.size = sizeof(xl::ProgramImage);
    image.entry = &programEntry;
    return image;
}();

class WindowsPlatform final : public xl::launcher::Platform {
  public:
    std::wstring programPath() override {
        // Grown until the whole path fits: a folder deeper than MAX_PATH still finds its library.
        for (DWORD size = MAX_PATH; size <= 65536; size *= 2) {
            std::wstring buffer(size, L'\0');
            DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), size);
            if (n == 0) return {};
            if (n < size) {
                buffer.resize(n);
                return buffer;
            }
        }
        return {};
    }

    xl::launcher::LibraryHandle load(const std::wstring& path) override {
        xl::win32::trace("launcher: loading the host library");
        HMODULE library = ::LoadLibraryW(path.c_str());
        xl::win32::trace("launcher: host library loaded");
        return library;
    }

    std::optional<std::wstring> installPath() override {
        // Any length. Only a text value (REG_SZ, or REG_EXPAND_SZ taken as stored) is a path: a value of any
        // other type is no path, and the launcher takes its failure exit rather than guess at its bytes.
        const wchar_t* key = L"Software\\FlySky\\E\\Install";
        const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
        for (int attempt = 0; attempt < 4; ++attempt) {
            DWORD bytes = 0;
            if (::RegGetValueW(HKEY_CURRENT_USER, key, L"Path", flags, nullptr, nullptr, &bytes) !=
                ERROR_SUCCESS)
                return std::nullopt;
            if (bytes / sizeof(wchar_t) > xl::launcher::kMaxPathLength + 1) return std::nullopt;
            std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
            bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
            LONG r = ::RegGetValueW(HKEY_CURRENT_USER, key, L"Path", flags, nullptr, value.data(), &bytes);
            if (r == ERROR_MORE_DATA) continue;  // it grew between the two reads
            if (r != ERROR_SUCCESS) return std::nullopt;
            value.resize(bytes / sizeof(wchar_t));
            while (!value.empty() && value.back() == L'\0') value.pop_back();
            return value;
        }
        return std::nullopt;
    }

    xl::launcher::GetNewSockFn findGetNewSock(xl::launcher::LibraryHandle library) override {
        FARPROC proc = ::GetProcAddress(static_cast<HMODULE>(library), "GetNewSock");
        return reinterpret_cast<xl::launcher::GetNewSockFn>(reinterpret_cast<void*>(proc));
    }

    bool isCodeOf(xl::launcher::LibraryHandle library, std::uintptr_t address) override {
        // The headers of a library the loader mapped were checked by the loader and stay mapped with it.
        const auto base = reinterpret_cast<std::uintptr_t>(library);
        const auto* dos = static_cast<const IMAGE_DOS_HEADER*>(library);
        if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + static_cast<LONG>(dos->e_lfanew));
        if (nt->Signature != IMAGE_NT_SIGNATURE) return false;
        if (address < base || address - base >= nt->OptionalHeader.SizeOfImage) return false;
        const std::uintptr_t offset = address - base;
        const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
            if ((section->Characteristics & IMAGE_SCN_MEM_EXECUTE) == 0) continue;
            // The size in memory; a linker that leaves it 0 means the size in the file.
            const DWORD size =
                section->Misc.VirtualSize != 0 ? section->Misc.VirtualSize : section->SizeOfRawData;
            if (offset >= section->VirtualAddress && offset - section->VirtualAddress < size) return true;
        }
        return false;
    }

    void release(xl::launcher::LibraryHandle library) override {
        ::FreeLibrary(static_cast<HMODULE>(library));
    }

    void showFailure() override {
        ::MessageBoxW(nullptr, std::wstring(xl::launcher::kFailureText).c_str(),
                      std::wstring(xl::launcher::kFailureCaption).c_str(), xl::launcher::kFailureStyle);
    }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    xl::win32::trace("launcher: started");
    WindowsPlatform platform;
    int code = xl::launcher::launch(platform, kImage);
    ::ExitProcess(static_cast<UINT>(code));
}
