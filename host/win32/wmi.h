// WMI instances for the information page. Every query runs on a worker of its own (the host's thread service,
// in the multi-threaded apartment), side by side with the others: the page announces its fourteen queries up
// front (prefetch), once the window has been painted, and takes their answers in order; a query that was not
// announced starts when it is asked for.
//
// Each query has its own bound, counted from its start: one that has not answered by then counts as a class
// with no instance, while every other query answers as it does. As the announced queries start together, a
// stalled service costs the caller about one bound, not one per query.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/host.h"

namespace xl::win32 {

class Win32Wmi final : public Wmi {
  public:
    static constexpr std::chrono::milliseconds kQueryBound{10000};

    // One query's work on its worker: the instances, or empty; it gives up at `deadline`.
    using Runner = std::function<std::vector<WmiInstance>(const std::string& className,
                                                          const std::vector<std::string>& properties,
                                                          std::chrono::steady_clock::time_point deadline)>;

    // Queries WMI itself. An unexpected failure of a query is reported to `faults`.
    Win32Wmi(Threads& threads, Window& faults);
    // Queries through `runner` instead, each within `bound`.
    Win32Wmi(Threads& threads, Window& faults, std::chrono::milliseconds bound, Runner runner);

    std::vector<WmiInstance> instances(std::string_view className,
                                       std::span<const std::string_view> properties) override;
    void prefetch(std::span<const WmiQuery> queries) override;

  private:
    struct Query;
    struct Shared;  // what the workers share with the caller; a worker keeps it alive past this object
    std::shared_ptr<Shared> shared_;
};

}  // namespace xl::win32
