// COM for the lifetime of one scope on one thread: the user-interface thread joins a single-threaded
// apartment, workers the multi-threaded one. Uninitialises only what it initialised.
#pragma once

#include <objbase.h>

namespace xl::win32 {

class ScopedCom {
  public:
    explicit ScopedCom(DWORD model) noexcept : ok_(SUCCEEDED(::CoInitializeEx(nullptr, model))) {}
    ~ScopedCom() {
        if (ok_) ::CoUninitialize();
    }
    ScopedCom(const ScopedCom&) = delete;
    ScopedCom& operator=(const ScopedCom&) = delete;
    bool ok() const noexcept { return ok_; }

  private:
    bool ok_;
};

}  // namespace xl::win32
