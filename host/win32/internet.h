// The WinINet calls the program declares, behind handles that cross the host boundary as numbers.
#pragma once

#include "app/host.h"
#include "host/win32/stop_signal.h"

namespace xl::win32 {

class Win32Internet final : public Internet {
  public:
    // The stop signal lets an implementation close open handles to unblock a read when the program ends.
    explicit Win32Internet(StopSignal& stop) : stop_(stop) {}

    bool getConnectedState(std::uint32_t& flags) override;
    InternetHandle open(std::string_view agent, std::uint32_t accessType) override;
    bool setDecoding(InternetHandle internet, bool on) override;
    InternetHandle openUrl(InternetHandle internet, std::string_view url, std::string_view headers,
                           std::uint32_t flags) override;
    std::optional<std::uint32_t> statusCode(InternetHandle request) override;
    std::optional<std::uint32_t> contentLength(InternetHandle request) override;
    std::optional<std::size_t> read(InternetHandle request, std::span<std::byte> buffer) override;
    void close(InternetHandle handle) override;

  private:
    [[maybe_unused]] StopSignal& stop_;
};

}  // namespace xl::win32
