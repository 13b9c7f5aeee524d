#include "host/win32/wmi.h"

namespace xl::win32 {

// Not connected to WMI yet: every query answers "no instances", which the information page shows as a
// category without lines.
std::vector<WmiInstance> Win32Wmi::instances(std::string_view, std::span<const std::string_view>) {
    return {};
}

}  // namespace xl::win32
