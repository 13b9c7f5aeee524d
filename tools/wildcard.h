// Which long file names a list pattern such as "*.tmp" stands for.
//
// The system's own file search also matches the generated short names, so "*.txt" would find "a.txtx"
// (short name A~1.TXT): the clean-up holds every name it finds against the pattern again with these rules.
#pragma once

#include <string_view>

namespace xl {

// "*" stands for any run of characters, "?" for exactly one; letters compare without case, every letter
// that has case ("Ä" as "ä", not only A to Z). As the system's search does, a pattern ending in ".*" also
// takes the names with no dot after its stem, so "*.*" matches every name; and a pattern ending in "." takes
// the names without an extension that match it without that dot ("*." takes "README", not "a.txt").
bool matchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace xl
