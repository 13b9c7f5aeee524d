// Virtual time: the system's tick count, moved on only by the test (FakeHost::advance, setTickCount).
#pragma once

#include <atomic>
#include <cstdint>

namespace xl::fake {

class VirtualClock {
  public:
    std::uint32_t now() const { return ms_.load(); }
    void set(std::uint32_t ms) { ms_.store(ms); }
    void tick() { ++ms_; }  // one millisecond

  private:
    std::atomic<std::uint32_t> ms_{1000};
};

}  // namespace xl::fake
