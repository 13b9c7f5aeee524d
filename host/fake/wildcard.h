// Windows wildcard matching of one file name.
#pragma once

#include <string>
#include <string_view>

namespace xl::fake {

std::string asciiLower(std::string_view s);
std::string asciiUpper(std::string_view s);

// Letters without case (every letter that has case): '*' any run, '?' one character; "*.*" and a pattern
// ending in ".*" also match a name without an extension, and one ending in "." only such names, as Windows
// does.
bool wildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace xl::fake
