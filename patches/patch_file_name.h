// The local file name of a downloaded patch.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace xl {

// The last segment of the address's path (query and fragment removed), exactly as it is written there, when
// it is a plain file name that stays inside the download folder: not empty, not "." or "..", no "\\", "/",
// ":", no character Windows forbids in a name, no control character, no trailing dot or blank (Windows would
// drop them and name another file), not a device name (CON, NUL, COM1, ... with or without an extension),
// valid UTF-8. The segment must also pass these checks once its %XX escapes are decoded, so an encoded
// separator
// ("..%2F") never names a path either. nullopt for anything else.
std::optional<std::string> patchFileName(std::string_view url);

}  // namespace xl
