// The hardware query: the answer text of one category, built from the first qualifying WMI instance.
#pragma once

#include <span>
#include <string>

#include "app/host.h"

namespace xl {

// The category's labelled lines joined with CR LF, blanks trimmed from the two ends of the whole answer only.
// Empty when the class has no qualifying instance (or its query does not answer in time), or when a value
// cannot take part in the line's arithmetic. `category` is 1 to 14 (std::out_of_range otherwise).
std::string queryHardwareInfo(Wmi& wmi, int category = 1);

// Tells the WMI service which queries these categories will make, in this order, so that it can start them
// before they are asked for. The class each category falls back on is not announced: it is asked only when
// needed.
void announceHardwareQueries(Wmi& wmi, std::span<const int> categories);

}  // namespace xl
