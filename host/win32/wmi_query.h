// WMI through COM directly (no script engine): the ROOT\CIMV2 connection, and one forward-only query that
// names only the properties asked for. Called on threads of the multi-threaded apartment.
#pragma once

#include <windows.h>

#include <wbemidl.h>
#include <wrl/client.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/host.h"

namespace xl::win32 {

// Null when WMI cannot be reached.
Microsoft::WRL::ComPtr<IWbemServices> connectCimv2();

// The instances of a class, in the order WMI enumerates them, with the properties in the order asked (one the
// class lacks as Variant::missing()). Empty when the class has none, when the query fails, or when it has not
// ended by `deadline`.
std::vector<WmiInstance> queryInstances(IWbemServices* services, const std::string& className,
                                        const std::vector<std::string>& properties,
                                        std::chrono::steady_clock::time_point deadline);

}  // namespace xl::win32
