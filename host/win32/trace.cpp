/*
 * The first traced step builds one process-wide object, which opens the file and remembers when
 * the process was created. Each step then formats its line in a stack buffer, outside the lock,
 * and holds the lock only to append it. A failed write is ignored, so tracing never disturbs the
 * program.
 */
#include "host/win32/trace.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>

#include "host/win32/unique.h"

namespace xl::win32 {

namespace {

// In units of 100 ns, hence the divisions by 10000 below: 15000 ticks print as 1.5 ms.
ULONGLONG ticks(FILETIME t) noexcept {
    return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

class TraceFile {
  public:
    TraceFile() noexcept {
        wchar_t path[MAX_PATH] = {};
        DWORD n = ::GetEnvironmentVariableW(L"XL_TRACE", path, MAX_PATH);
        // A value too long for the buffer returns the size it needs, and tracing stays off as if
        // unset.
        if (n == 0 || n >= MAX_PATH) return;
        // Append access alone puts writes at the end of the file, and OPEN_ALWAYS keeps the lines
        // of earlier runs.
        file_.reset(::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        FILETIME creation{}, unused{};
        ::GetProcessTimes(::GetCurrentProcess(), &creation, &unused, &unused, &unused);
        created_ = ticks(creation);
    }

    // One write per line, under a lock: appending is not atomic everywhere (not under Wine).
    void write(std::string_view step) noexcept {
        if (!file_) return;
        // System time, like the creation time it is compared with; a clock adjustment during the
        // run shifts the first column.
        FILETIME now{};
        ::GetSystemTimePreciseAsFileTime(&now);
        char line[512];
        FILETIME unused{}, kernel{}, user{};
        ::GetProcessTimes(::GetCurrentProcess(), &unused, &unused, &kernel, &user);
        // The process's private bytes as Windows counts them: its commit charge, which Windows gives twice
        // (PrivateUsage, PagefileUsage) and Wine 8 only in the older field.
        PROCESS_MEMORY_COUNTERS_EX memory{};
        memory.cb = sizeof memory;
        ::K32GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                                  sizeof memory);
        const SIZE_T privateBytes = memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage;
        // The step is cut at 400 bytes to leave room for the figures, and printed by length
        // because a string_view need not end in NUL.
        int n = std::snprintf(line, sizeof line,
                              "%9.1f ms  cpu %7.1f ms  private %7.1f MB  thread %5lu  %.*s\r\n",
                              static_cast<double>(ticks(now) - created_) / 10000.0,
                              static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0,
                              static_cast<double>(privateBytes) / (1024.0 * 1024.0), ::GetCurrentThreadId(),
                              static_cast<int>(std::min<std::size_t>(step.size(), 400)), step.data());
        if (n <= 0) return;
        DWORD written = 0;
        ::AcquireSRWLockExclusive(&lock_);
        ::WriteFile(file_.get(), line, static_cast<DWORD>(std::min<int>(n, sizeof line - 1)), &written,
                    nullptr);
        ::ReleaseSRWLockExclusive(&lock_);
    }

  private:
    UniqueFile file_;
    ULONGLONG created_ = 0;
    SRWLOCK lock_ = SRWLOCK_INIT;
};

}  // namespace

void trace(std::string_view step) noexcept {
    // Initialised once even when threads race here, so XL_TRACE is read only at the first step.
    static TraceFile file;
    file.write(step);
}

}  // namespace xl::win32
