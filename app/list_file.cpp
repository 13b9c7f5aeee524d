/*
 * Turns the raw bytes of a list into records in two stages. The whole input first becomes one
 * UTF-8 string, through the caller's decoder when the bytes are not UTF-8 already; that string is
 * then cut into lines, and each line kept into fields. Failure can come from the first stage only,
 * so an empty list gives an empty vector, not nullopt.
 */
#include "app/list_file.h"

#include "app/utf8.h"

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
        // The last field is stored before this test, so "a\t" gives "a" and an empty field.
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

}  // namespace

std::optional<std::vector<Record>> parse(std::string_view bytes, const GbkDecoder& gbkToUtf8) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    std::string decoded;
    if (utf8::isValid(bytes)) {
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
        // Splits the untrimmed line: a leading tab marks an empty first field, and trimming it
        // away would shift the others.
        records.push_back(splitFields(line));
    }
    return records;
}

}  // namespace xl::listfile
