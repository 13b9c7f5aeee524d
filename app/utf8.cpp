#include "app/utf8.h"

namespace xl::utf8 {

bool isValid(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t more;
        unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            if (b == 0xE0) lo = 0xA0;  // no overlong forms
            if (b == 0xED) hi = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        } else {
            return false;
        }
        if (i + more >= bytes.size()) return false;  // cut short at the end
        for (std::size_t k = 1; k <= more; ++k) {
            auto c = static_cast<unsigned char>(bytes[i + k]);
            if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return false;
        }
        i += more + 1;
    }
    return true;
}

std::size_t utf16Length(std::string_view validUtf8) {
    std::size_t units = 0;
    for (char ch : validUtf8) {
        auto b = static_cast<unsigned char>(ch);
        if ((b & 0xC0) != 0x80) ++units;  // every character starts with one unit
        if (b >= 0xF0) ++units;           // and one beyond the first plane takes a second (a surrogate pair)
    }
    return units;
}

}  // namespace xl::utf8
