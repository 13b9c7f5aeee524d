// Download throughput under Wine: the program's own download routine (patches/download.cpp on the Windows
// host's services, on a worker thread, with the status label of the real main window updated as the routine
// updates it) against the smallest WinINet loop that does the same job (the same
// 16384-byte reads, written to a file). One mode per run; prints "<mode> <bytes> <seconds>".
//   xl_download_bench program <url> <file>
//   xl_download_bench every-chunk <url> <file>   the same routine with a label write after every chunk
//   xl_download_bench bare <url> <file>
#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "app/program_state.h"
#include "host/win32/com.h"
#include "host/win32/composition_root.h"
#include "host/win32/text.h"
#include "host/win32/ui_host.h"
#include "patches/download.h"
#include "window/definition.h"

namespace {

double now() {
    LARGE_INTEGER f, c;
    ::QueryPerformanceFrequency(&f);
    ::QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

long long fileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The comparator: what a programmer would write by hand for the same request.
int bare(const std::wstring& url, const std::wstring& path) {
    double start = now();
    HINTERNET net = ::InternetOpenW(L"bench", 4, nullptr, nullptr, 0);
    std::wstring headers = xl::win32::widen(xl::kDownloadHeaders);
    HINTERNET req = net ? ::InternetOpenUrlW(net, url.c_str(), headers.c_str(),
                                             static_cast<DWORD>(headers.size()), xl::kDownloadFlags, 0)
                        : nullptr;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (req == nullptr || file == INVALID_HANDLE_VALUE) return 1;
    static char buffer[xl::kDownloadChunk];
    for (;;) {
        DWORD got = 0, written = 0;
        if (!::InternetReadFile(req, buffer, sizeof buffer, &got)) return 1;
        if (got == 0) break;
        ::WriteFile(file, buffer, got, &written, nullptr);
    }
    ::CloseHandle(file);
    ::InternetCloseHandle(req);
    ::InternetCloseHandle(net);
    std::printf("bare %lld %.6f\n", fileSize(path), now() - start);
    return 0;
}

// The routine writes its progress text at most every 100 ms; seen through this clock, which moves on a tenth
// of a second at every look, every chunk is due. What the routine would cost without its pacing.
class HurriedClock final : public xl::System {
  public:
    explicit HurriedClock(xl::System& real) : real_(real) {}
    std::uint32_t tickCount() override { return real_.tickCount() + (looks_ += 100); }
    std::string systemFolder() override { return real_.systemFolder(); }
    std::string expandEnvironment(std::string_view text) override { return real_.expandEnvironment(text); }
    bool broadcastMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam, std::uint32_t timeoutMs) override {
        return real_.broadcastMessage(window, message, wParam, lParam, timeoutMs);
    }
    std::string utcTimestamp() override { return real_.utcTimestamp(); }
    bool setClipboardText(std::string_view text) override { return real_.setClipboardText(text); }

  private:
    xl::System& real_;
    std::uint32_t looks_ = 0;
};

struct NoRoutines final : xl::EventSink {
    void deliver(xl::ControlId, xl::Event) noexcept override {}
};

// The program's routine as the installation worker runs it: on a worker thread, with the main window up and
// its user-interface thread answering the label updates.
int program(const std::wstring& url, const std::wstring& path, bool everyChunk) {
    xl::win32::ScopedCom com(COINIT_APARTMENTTHREADED);
    static xl::win32::CompositionRoot services;  // never destroyed: the process ends below
    xl::Host& host = services.host();
    static NoRoutines none;
    if (!host.window.showStartWindow(xl::kWindowDefinition, none)) return 1;
    static xl::ProgramState state;
    state.g_patchCount = 1;
    state.g_currentPatchNo = 1;
    static std::atomic<bool> done{false};
    static std::atomic<int> result{1};
    static std::atomic<double> seconds{0};
    std::string u = xl::win32::narrow(url), p = xl::win32::narrow(path);
    host.threads.start([&host, u, p, everyChunk] {
        double start = now();
        HurriedClock hurried(host.system);
        xl::System& clock = everyChunk ? static_cast<xl::System&>(hurried) : host.system;
        xl::DownloadServices s{host.internet, host.files, clock, host.controls, host.dialogs, host.threads};
        int r = xl::downloadPatchFile(u, p, s, state);
        seconds = now() - start;
        result = r == 0 ? 0 : 1;
        done = true;
        ::PostMessageW(::FindWindowW(xl::win32::kWindowClass, nullptr), WM_CLOSE, 0, 0);
    });
    host.window.messageLoop();
    while (!done) ::Sleep(10);
    if (result != 0) return 1;
    std::printf("%s %lld %.6f\n", everyChunk ? "every-chunk" : "program", fileSize(path), seconds.load());
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    std::wstring mode = argv[1];
    int r = mode == L"bare"          ? bare(argv[2], argv[3])
            : mode == L"program"     ? program(argv[2], argv[3], false)
            : mode == L"every-chunk" ? program(argv[2], argv[3], true)
                                     : 2;
    std::fflush(stdout);
    ::ExitProcess(static_cast<UINT>(r));
}
