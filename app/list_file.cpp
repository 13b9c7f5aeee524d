#include "app/list_file.h"

namespace xl::listfile {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

Record splitFields(std::string_view line) {
    Record fields;
    for (;;) {
        std::size_t tab = line.find('\t');
        fields.emplace_back(trimBlanks(line.substr(0, tab)));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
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

std::optional<std::vector<Record>> parse(std::string_view bytes, const GbkDecoder& gbkToUtf8) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    std::string decoded;
    if (isValidUtf8(bytes)) {
        decoded.assign(bytes);
    } else {
        std::optional<std::string> gbk = gbkToUtf8 ? gbkToUtf8(bytes) : std::nullopt;
        if (!gbk) return std::nullopt;
        decoded = std::move(*gbk);
    }
    if (decoded.find('\0') != std::string::npos) return std::nullopt;

    std::vector<Record> records;
    std::string_view rest = decoded;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        std::string_view content = trimBlanks(line);
        if (content.empty() || content.front() == '#') continue;
        records.push_back(splitFields(line));
    }
    return records;
}

}  // namespace xl::listfile
