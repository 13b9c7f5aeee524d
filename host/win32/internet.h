// The WinINet calls the program declares, behind handles that cross the host boundary as numbers.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <map>
#include <mutex>

#include "app/host.h"
#include "host/win32/stop_signal.h"
#include "host/win32/unique.h"

namespace xl::win32 {

// Handles are numbered by the host, never reused, so a number that was closed can never reach a newer handle.
// When the program ends, every open handle is closed: on Windows that ends a read that is waiting for data.
class Win32Internet final : public Internet {
  public:
    explicit Win32Internet(StopSignal& stop);

    bool getConnectedState(std::uint32_t& flags) override;
    InternetHandle open(std::string_view agent, std::uint32_t accessType) override;
    bool setDecoding(InternetHandle internet, bool on) override;
    InternetHandle openUrl(InternetHandle internet, std::string_view url, std::string_view headers,
                           std::uint32_t flags) override;
    std::optional<std::uint32_t> statusCode(InternetHandle request) override;
    std::optional<std::uint32_t> contentLength(InternetHandle request) override;
    std::optional<std::size_t> read(InternetHandle request, std::span<std::byte> buffer) override;
    std::optional<std::uint32_t> bytesAvailable(InternetHandle request) override;
    void close(InternetHandle handle) override;

  private:
    HINTERNET find(InternetHandle handle);
    InternetHandle keep(HINTERNET h);
    void closeAll();
    std::optional<std::uint32_t> queryNumber(InternetHandle request, DWORD info);

    std::mutex mu_;
    std::map<InternetHandle, UniqueInternet> handles_;  // empty once closed by closeAll
    InternetHandle next_ = 1;
};

}  // namespace xl::win32
