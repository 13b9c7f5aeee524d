#include "patches/patch_file_name.h"

#include <array>

#include "app/utf8.h"

namespace xl {

namespace {

char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes decoded once; a '%' that starts no escape stays as it is.
std::string percentDecoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// CON, PRN, AUX, NUL, COM0-9, LPT0-9 (also with the superscript digits 1-3), CONIN$, CONOUT$: names that open
// a device in any folder, whatever extension follows them.
bool isDeviceName(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    std::string upper;
    for (char c : stem) upper += upperAscii(c);
    constexpr std::array<std::string_view, 6> kFixed{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view d : kFixed)
        if (upper == d) return true;
    if (upper.size() < 4 || (upper.substr(0, 3) != "COM" && upper.substr(0, 3) != "LPT")) return false;
    std::string_view digit = std::string_view(upper).substr(3);
    if (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') return true;
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";  // superscript 1, 2, 3
}

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return false;
        if (std::string_view("\\/:*?\"<>|").find(ch) != std::string_view::npos) return false;
    }
    if (name.back() == '.' || name.back() == ' ') return false;
    return utf8::isValid(name) && !isDeviceName(name);
}

}  // namespace

std::optional<std::string> patchFileName(std::string_view url) {
    // A fragment may hold a '?', a query never holds a '#': the fragment goes first.
    url = url.substr(0, url.find('#'));
    url = url.substr(0, url.find('?'));
    // The path starts at the first '/' after the authority; an address with no path names no file.
    std::string_view path = url;
    if (std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
        std::size_t slash = url.find('/', scheme + 3);
        path = slash == std::string_view::npos ? std::string_view{} : url.substr(slash);
    }
    std::size_t last = path.rfind('/');
    std::string_view name = last == std::string_view::npos ? path : path.substr(last + 1);
    if (!isPlainFileName(name) || !isPlainFileName(percentDecoded(name))) return std::nullopt;
    return std::string(name);
}

}  // namespace xl
