// The local name of a downloaded patch, from any address. When there is one it is a plain name of a file in
// the download folder: not empty, no folder part, nothing Windows forbids in a name or trims off its end, no
// device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, with an extension too), valid UTF-8, taken from the
// address's last path segment as written; and all of that holds again once its %XX escapes are decoded.
#include <cstdint>
#include <optional>
#include <string>

#include "app/utf8.h"
#include "patches/patch_file_name.h"
#include "tests/fuzz/check.h"
#include "tools/protected_places.h"

namespace {

using xl::fuzz::shown;

std::string decoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A device whatever follows its name: the part before the first dot, less blanks at its end, in any case.
bool isDevice(std::string_view name) {
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (std::string_view d : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (stem == d) return true;
    for (std::string_view port : {"COM", "LPT"}) {
        if (!stem.starts_with(port)) continue;
        const std::string number = stem.substr(3);
        if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return true;
        if (number == "¹" || number == "²" || number == "³") return true;
    }
    return false;
}

void checkName(std::string_view url, std::string_view name, const char* which) {
    const std::string what = std::string(which) + " " + shown(name) + " from " + shown(url);
    XL_FUZZ_CHECK(!name.empty() && name != "." && name != "..", what);
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        XL_FUZZ_CHECK(
            c >= 0x20 && c != 0x7F && std::string_view("\\/:*?\"<>|").find(ch) == std::string_view::npos,
            what);
    }
    XL_FUZZ_CHECK(!name.ends_with('.') && !name.ends_with(' '), what);
    XL_FUZZ_CHECK(xl::utf8::isValid(name), what);
    XL_FUZZ_CHECK(!isDevice(name), what + " is a device");
    // Put in the download folder, it names a file directly in that folder.
    const std::string path = xl::normalisePath("C:\\TEMP\\" + std::string(name));
    XL_FUZZ_CHECK(xl::parentFolder(path) == "C:\\TEMP", what + " lands in " + shown(path));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> name = xl::patchFileName(url);
    if (!name) return 0;
    checkName(url, *name, "name");
    checkName(url, decoded(*name), "decoded name");

    // Taken from the last segment of the address's path, as written.
    std::string_view rest = url;
    rest = rest.substr(0, rest.find('#'));
    rest = rest.substr(0, rest.find('?'));
    XL_FUZZ_CHECK(
        rest.ends_with(*name) && (rest.size() == name->size() || rest[rest.size() - name->size() - 1] == '/'),
        shown(*name) + " is not the last segment of " + shown(url));
    return 0;
}
