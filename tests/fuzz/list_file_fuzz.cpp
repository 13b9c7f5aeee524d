// The clean-up list as bytes: whatever they are, each record is one line that is neither blank nor a comment,
// in order, its path exactly what that line held before its first tab (blanks around it dropped), and no line
// gives a record that the rules say is not one. The bytes that are not UTF-8 go through the system's GBK
// converter first, as on Windows.
#include <iconv.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/list_file.h"
#include "app/utf8.h"
#include "tests/fuzz/check.h"

namespace {

using xl::fuzz::shown;

std::optional<std::string> gbkToUtf8(std::string_view bytes) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string in(bytes), out(bytes.size() * 2 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    const bool ok =
        iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

std::string withoutBlanks(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The records as a person reads the rules: the lines of the text, each without its CR, skipping the blank
// ones and those whose first non-blank character is "#"; the fields are what lies between tabs.
std::vector<xl::listfile::Record> expectedRecords(const std::string& text) {
    std::vector<xl::listfile::Record> records;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string content = withoutBlanks(line);
        if (content.empty() || content[0] == '#') continue;
        xl::listfile::Record fields;
        std::istringstream cells(line + "\t");
        std::string cell;
        while (std::getline(cells, cell, '\t')) fields.push_back(withoutBlanks(cell));
        records.push_back(fields);
    }
    return records;
}

std::string describe(const std::vector<xl::listfile::Record>& records) {
    std::string out;
    for (const auto& r : records) {
        out += "[";
        for (const auto& f : r) out += shown(f) + " ";
        out += "]\n";
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto records = xl::listfile::parse(bytes, gbkToUtf8);

    std::string_view body = bytes;
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    std::optional<std::string> text;
    if (xl::utf8::isValid(body)) {
        text = std::string(body);
    } else {
        text = gbkToUtf8(body);
    }
    if (text && text->find('\0') != std::string::npos) text.reset();
    XL_FUZZ_CHECK(records.has_value() == text.has_value(),
                  shown(bytes) + (records ? " read as text" : " refused"));
    if (!records) return 0;

    XL_FUZZ_CHECK(xl::utf8::isValid(*text), shown(bytes) + " decoded to " + shown(*text));
    const auto expected = expectedRecords(*text);
    XL_FUZZ_CHECK(*records == expected,
                  shown(*text) + "\ngave\n" + describe(*records) + "instead of\n" + describe(expected));
    for (const auto& record : *records) {
        XL_FUZZ_CHECK(!record.empty(), shown(*text));
        XL_FUZZ_CHECK(!record[0].starts_with('#'), shown(*text) + ": a comment became " + shown(record[0]));
        XL_FUZZ_CHECK(record[0].find('\n') == std::string::npos, shown(record[0]));
    }
    return 0;
}
