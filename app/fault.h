// What a fault report says about the exception being handled.
#pragma once

#include <exception>

namespace xl {

// The one-line description of the exception being handled: its what() text, or "unknown exception" for one
// that is no std::exception. Only inside a catch block; the text lives as long as that handler runs.
inline const char* currentExceptionText() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";  // the caller reports it: this only names it
    }
}

}  // namespace xl
