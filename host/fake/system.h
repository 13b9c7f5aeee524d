// The system: virtual tick count, a fixed system folder, an environment of the test's own (TEMP and
// SYSTEMROOT to begin with), and recorded broadcasts.
#pragma once

#include <map>
#include <mutex>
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
    std::vector<Broadcast> broadcasts() const;

    std::uint32_t tickCount() override;
    std::string systemFolder() override;
    std::string expandEnvironment(std::string_view text) override;
    bool broadcastMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam, std::uint32_t timeoutMs) override;

  private:
    const Failures& failures_;
    VirtualClock& clock_;
    mutable std::mutex mu_;
    std::map<std::string, std::string> environment_;  // upper-case name -> value
    std::vector<Broadcast> broadcasts_;
};

}  // namespace xl::fake
