// WMI instances for the information page, read through COM directly (no script engine): one connection to
// ROOT\CIMV2 for the host's lifetime, one forward-only query per class naming only the properties asked for.
//
// Queries run on a few worker threads of the multi-threaded apartment, which share the one connection: the
// page announces its fourteen queries up front (prefetch) and they run side by side while the page takes
// their answers in order. A query that was not announced is queued when it is asked for. Either way the
// caller waits for at most kQueryTimeoutMs; a query that does not answer in time counts as a class with no
// instance.
#pragma once

#include <memory>

#include "app/host.h"

namespace xl::win32 {

class Win32Wmi final : public Wmi {
  public:
    static constexpr unsigned long kQueryTimeoutMs = 5000;
    static constexpr int kWorkers = 2;

    Win32Wmi();
    ~Win32Wmi();
    Win32Wmi(const Win32Wmi&) = delete;
    Win32Wmi& operator=(const Win32Wmi&) = delete;

    std::vector<WmiInstance> instances(std::string_view className,
                                       std::span<const std::string_view> properties) override;
    void prefetch(std::span<const WmiQuery> queries) override;

  private:
    struct Shared;  // the queue, the workers and their connection; outlives this object while a worker runs
    std::shared_ptr<Shared> shared_;
    // Set once a caller has waited in vain: a stalled service then costs no further waits.
    bool stalled_ = false;
};

}  // namespace xl::win32
