// The system: virtual tick count, a fixed system folder and UTC time, an environment of the test's own (TEMP,
// SYSTEMROOT and PROGRAMDATA to begin with), recorded broadcasts and a clipboard that keeps its text.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/host.h"

namespace xl::fake {

class Failures;
class VirtualClock;

struct Broadcast {
    std::uint32_t window;
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    std::uint32_t timeoutMs;
};

class FakeSystem final : public System {
  public:
    FakeSystem(const Failures& failures, VirtualClock& clock);

    void setEnvironment(std::string_view name, std::string_view value);
    void setUtcTimestamp(std::string_view text);  // what utcTimestamp yields from now on
    std::vector<Broadcast> broadcasts() const;
    std::optional<std::string> clipboardText() const;  // nullopt until text is put there

    std::uint32_t tickCount() override;
    std::string systemFolder() override;
    std::string expandEnvironment(std::string_view text) override;
    bool broadcastMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam, std::uint32_t timeoutMs) override;
    std::string utcTimestamp() override;
    bool setClipboardText(std::string_view text) override;

  private:
    const Failures& failures_;
    VirtualClock& clock_;
    mutable std::mutex mu_;
    std::map<std::string, std::string> environment_;  // upper-case name -> value
    std::vector<Broadcast> broadcasts_;
    std::string utcTimestamp_ = "2026-12-13T04:05:06Z";
    std::optional<std::string> clipboard_;
};

}  // namespace xl::fake
