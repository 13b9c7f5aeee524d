// The hardware query: the answer text of one category, built from the first qualifying WMI instance.
#pragma once

#include <string>

#include "app/host.h"

namespace xl {

// The category's labelled lines joined with CR LF, blanks trimmed from the two ends of the whole answer only.
// Empty when the class has no qualifying instance (or its query does not answer in time), or when a value
// cannot take part in the line's arithmetic. `category` is 1 to 14 (std::out_of_range otherwise).
std::string queryHardwareInfo(Wmi& wmi, int category = 1);

}  // namespace xl
