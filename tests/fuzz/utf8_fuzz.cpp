// The UTF-8 rule every outside text passes: against a decoder written straight from the definition (decode a
// sequence by its lead byte, then refuse overlong forms, surrogates and what lies above U+10FFFF), and the
// UTF-16 length against an encoder that counts the units it would write.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/utf8.h"
#include "tests/fuzz/check.h"

namespace {

// The code points of well-formed UTF-8; nullopt for anything else.
std::optional<std::vector<char32_t>> decode(std::string_view bytes) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length;
        char32_t c;
        if (lead <= 0x7F) {
            length = 1, c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, c = lead & 0x07;
        } else {
            return std::nullopt;
        }
        if (bytes.size() - i < length) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < smallest[length]) return std::nullopt;        // overlong
        if (c >= 0xD800 && c <= 0xDFFF) return std::nullopt;  // a surrogate
        if (c > 0x10FFFF) return std::nullopt;                // beyond Unicode
        out.push_back(c);
        i += length;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<std::vector<char32_t>> reference = decode(bytes);
    const bool valid = xl::utf8::isValid(bytes);
    XL_FUZZ_CHECK(valid == reference.has_value(),
                  xl::fuzz::shown(bytes) + (valid ? " taken as valid" : " refused"));
    if (!reference) return 0;

    std::size_t units = 0;
    for (char32_t c : *reference) units += c > 0xFFFF ? 2 : 1;
    XL_FUZZ_CHECK(xl::utf8::utf16Length(bytes) == units, xl::fuzz::shown(bytes) + ": " +
                                                             std::to_string(xl::utf8::utf16Length(bytes)) +
                                                             " units, not " + std::to_string(units));
    return 0;
}
