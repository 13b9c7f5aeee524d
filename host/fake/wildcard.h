// Windows wildcard matching of one file name.
#pragma once

#include <string>
#include <string_view>

namespace xl::fake {

std::string asciiLower(std::string_view s);
std::string asciiUpper(std::string_view s);

// Case-insensitive: '*' any run, '?' one character; "*.*" and a pattern ending in ".*" also match a name
// without an extension, as Windows does.
bool wildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace xl::fake
