// The clean-up list file: text people edit by hand, read into records of fields.
//
// UTF-8, with or without a byte-order mark; a file that is not valid UTF-8 is taken as GBK, the encoding of
// older lists. One record per line (LF or CRLF), fields separated by tabs, the first field the path. Blanks
// around a field are dropped; blank lines and lines starting with "#" are not records.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xl::listfile {

using Record = std::vector<std::string>;  // fields in order; never empty

// GBK bytes to UTF-8; nullopt when the bytes are not GBK. Each host supplies its own (the system's
// converter).
using GbkDecoder = std::function<std::optional<std::string>(std::string_view)>;

// nullopt when the file cannot be taken as text: neither UTF-8 nor GBK, or holding NUL characters
// (a UTF-16 file, say), which no path can contain.
std::optional<std::vector<Record>> parse(std::string_view bytes, const GbkDecoder& gbkToUtf8);

}  // namespace xl::listfile
