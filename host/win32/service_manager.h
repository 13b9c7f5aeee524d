// The service manager through the service-control API: one manager handle per session, each service opened
// for one call with only the rights that call needs, or once a run with the rights of the calls announced for
// it.
#pragma once

#include "app/host.h"

namespace xl::win32 {

class Win32ServiceManager final : public ServiceManager {
  public:
    std::unique_ptr<ServiceSession> connect(std::uint32_t& error) override;
    std::unique_ptr<ServiceRunLock> lockRuns(std::uint32_t& error) override;
};

}  // namespace xl::win32
