// Registry values as text. A path is the key path with the value name as its last component.
#pragma once

#include "app/host.h"

namespace xl::win32 {

class Win32Registry final : public Registry {
  public:
    std::string readText(RegistryRoot root, std::string_view path, std::string_view defaultText) override;
    bool writeText(RegistryRoot root, std::string_view path, std::string_view text) override;
};

}  // namespace xl::win32
