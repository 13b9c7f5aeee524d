// WMI values as the hardware answers show them: the way VBScript's "&", "/" and Round treat them, so the
// answers read the same as they always have.
#pragma once

#include <optional>
#include <string>

#include "app/variant.h"

namespace xl::vb {

// The text "&" makes of a value: texts as they are, Empty, Null and a missing property as nothing, booleans
// True/False, numbers in decimal. nullopt where "&" fails at run time (an object).
std::optional<std::string> concatText(const Variant& value);

// A value taking part in arithmetic.
struct Operand {
    enum class Kind { Number, Null, Error } kind = Kind::Number;
    double value = 0.0;
};
// Numbers as they are, Empty as 0, True as -1, numeric texts (how uint64 values arrive) as their number;
// Null and a missing property propagate as Null; any other text or an object is a type mismatch (Error).
Operand operand(const Variant& value);

// Round with 0 decimals: a half goes to the even neighbour.
double roundHalfEven(double value);

// A 32-bit unsigned property that automation delivered as a negative signed integer, read as unsigned.
Variant asUnsigned32(Variant value);

}  // namespace xl::vb
