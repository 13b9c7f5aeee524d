// VARIANT on the Windows side of the boundary: an owning holder, and the plain values every service reads the
// same way (automation results, WMI properties).
#pragma once

#include <windows.h>

#include <oleauto.h>

#include <optional>
#include <string>

#include "app/variant.h"

namespace xl::win32 {

class ScopedVariant {
  public:
    ScopedVariant() { ::VariantInit(&v_); }
    ~ScopedVariant() { ::VariantClear(&v_); }
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;
    VARIANT* get() { return &v_; }
    const VARIANT& operator*() const { return v_; }

  private:
    VARIANT v_;
};

std::string bstrText(BSTR b);

// Empty, Null, booleans, texts, integers and reals; nullopt for every other type (objects, errors, decimals,
// dates), which each service reads its own way.
std::optional<Variant> plainValue(const VARIANT& v);

}  // namespace xl::win32
