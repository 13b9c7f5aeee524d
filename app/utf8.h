// UTF-8 text as the program takes it in: one rule for what counts as valid, used for every outside input.
#pragma once

#include <cstddef>
#include <string_view>

namespace xl::utf8 {

// Well-formed UTF-8: no overlong forms, no surrogates (U+D800 to U+DFFF), nothing above U+10FFFF, no
// sequence cut short. The empty text is valid.
bool isValid(std::string_view bytes);

// How many UTF-16 code units the valid UTF-8 text becomes: the length Windows measures a path in.
std::size_t utf16Length(std::string_view validUtf8);

}  // namespace xl::utf8
