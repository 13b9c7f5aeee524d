// Letters without case, as the file system compares names: one rule for the clean-up's patterns and the fake
// host's file search.
#pragma once

namespace xl {

// The character that stands for `c` and all its case forms (Unicode's simple case folding, one character
// for one: "Ä" and "ä" give "ä", "Σ", "σ" and "ς" give "σ", the full-width "Ａ" gives "ａ"). Characters
// without case come back as they are.
char32_t foldCase(char32_t c);

}  // namespace xl
