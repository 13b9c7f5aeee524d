// A developer's view of where the start-up time goes. With the environment variable XL_TRACE naming a file,
// each traced step appends one line to it: milliseconds since the process was created, the process's
// processor time so far, its private bytes, the thread, the step. Without it a step costs one test of a flag.
#pragma once

#include <string_view>

namespace xl::win32 {

void trace(std::string_view step) noexcept;

}  // namespace xl::win32
