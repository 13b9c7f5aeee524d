// UTF-8 inside the driver, UTF-16 only at the Windows calls.
#pragma once

#include "host/win32/text.h"

namespace xldriver {

using xl::win32::narrow;
using xl::win32::widen;

}  // namespace xldriver
