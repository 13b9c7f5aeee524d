// Letters without case, as the file system compares names: one rule for the clean-up's patterns and the fake
// host's file search.
#pragma once

#include <string>
#include <string_view>

namespace xl {

// The character that stands for `c` and all its case forms (Unicode's simple case folding, one character
// for one: "Ä" and "ä" give "ä", "Σ", "σ" and "ς" give "σ", the full-width "Ａ" gives "ａ"). Characters
// without case come back as they are.
char32_t foldCase(char32_t c);

// UTF-8 text as characters with their case folded, so that "?" takes one Chinese character as it takes one
// letter and letters compare without case.
std::u32string foldedCharacters(std::string_view text);

}  // namespace xl
