// Registry values, as text or with their type kept. A path is the key path with the value name as its last
// component; a key path names the key alone.
#pragma once

#include "app/host.h"

namespace xl::win32 {

class Win32Registry final : public Registry {
  public:
    std::string readText(RegistryRoot root, std::string_view path, std::string_view defaultText) override;
    bool writeText(RegistryRoot root, std::string_view path, std::string_view text) override;
    std::optional<RegistryValue> readValue(RegistryRoot root, std::string_view path) override;
    bool writeValue(RegistryRoot root, std::string_view path, const RegistryValue& value) override;
    std::vector<std::string> valueNames(RegistryRoot root, std::string_view keyPath) override;
};

}  // namespace xl::win32
