// WMI instances for the information page.
#pragma once

#include "app/host.h"

namespace xl::win32 {

class Win32Wmi final : public Wmi {
  public:
    std::vector<WmiInstance> instances(std::string_view className,
                                       std::span<const std::string_view> properties) override;
};

}  // namespace xl::win32
