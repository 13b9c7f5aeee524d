/*
 * Converts a VARIANT to the program's own Variant by its type tag, passing strings through
 * bstrText; the source is only read, so its owner must still clear it.
 */
#include "host/win32/variants.h"

#include <climits>

#include "host/win32/text.h"

namespace xl::win32 {

// The length comes from the BSTR's own prefix, so text after an embedded zero character is kept;
// null gives an empty view.
std::string bstrText(BSTR b) {
    return narrow(b ? std::wstring_view(b, ::SysStringLen(b)) : std::wstring_view{});
}

std::optional<Variant> plainValue(const VARIANT& v) {
    switch (v.vt) {
        case VT_EMPTY:
            return Variant::empty();
        case VT_NULL:
            return Variant::null();
        case VT_BOOL:
            // VARIANT_TRUE is -1, but any nonzero value counts as true here.
            return Variant::ofBool(v.boolVal != VARIANT_FALSE);
        case VT_BSTR:
            return Variant::ofText(bstrText(v.bstrVal));
        case VT_I1:
            return Variant::ofInt(v.cVal);
        case VT_UI1:
            return Variant::ofInt(v.bVal);
        case VT_I2:
            return Variant::ofInt(v.iVal);
        case VT_UI2:
            return Variant::ofInt(v.uiVal);
        case VT_I4:
            return Variant::ofInt(v.lVal);
        case VT_INT:
            return Variant::ofInt(v.intVal);
        case VT_UI4:
            return Variant::ofInt(v.ulVal);
        case VT_UINT:
            return Variant::ofInt(v.uintVal);
        case VT_I8:
            return Variant::ofInt(v.llVal);
        case VT_UI8:
            // 9223372036854775807 stays an integer; one more would turn negative in the cast, so
            // it becomes a double, which may round.
            return v.ullVal <= static_cast<ULONGLONG>(LLONG_MAX)
                       ? Variant::ofInt(static_cast<std::int64_t>(v.ullVal))
                       : Variant::ofDouble(static_cast<double>(v.ullVal));
        case VT_R4:
            return Variant::ofDouble(v.fltVal);
        case VT_R8:
            return Variant::ofDouble(v.dblVal);
        // The tag must match exactly, so arrays and by-reference values (VT_I4 | VT_BYREF) also
        // end here.
        default:
            return std::nullopt;
    }
}

}  // namespace xl::win32
