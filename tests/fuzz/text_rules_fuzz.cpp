// The text and number rules: every number reads back from its text, rounding keeps to the decimal form and
// sends a tie away from zero, trimming removes only blanks at the ends, and find, left, right and split agree
// with plain searches of the bytes. The first byte picks the rule, the rest is its input.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "app/text_rules.h"
#include "tests/fuzz/check.h"

namespace {

using xl::fuzz::shown;
namespace text = xl::text;

std::string number(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", value);
    return buf;
}

// "-?digits(.digits)?" with no zero ending a fraction and no needless leading zero.
bool isPlainDecimal(std::string_view s) {
    if (s.starts_with('-')) s.remove_prefix(1);
    const std::size_t point = s.find('.');
    const std::string_view whole = s.substr(0, point);
    if (whole.empty() || (whole.size() > 1 && whole[0] == '0')) return false;
    if (!std::all_of(whole.begin(), whole.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    if (point == std::string_view::npos) return true;
    const std::string_view fraction = s.substr(point + 1);
    return !fraction.empty() && fraction.back() != '0' &&
           std::all_of(fraction.begin(), fraction.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits after the point of a number's text.
std::size_t decimalsOf(const std::string& s) {
    const std::size_t point = s.find('.');
    return point == std::string::npos ? 0 : s.size() - point - 1;
}

void numberText(double value) {
    const std::string s = text::numberToText(value);
    if (!std::isfinite(value) || value == 0.0) {
        XL_FUZZ_CHECK(s == "0", number(value) + " gave " + shown(s));
        return;
    }
    XL_FUZZ_CHECK(isPlainDecimal(s), number(value) + " gave " + shown(s));
    XL_FUZZ_CHECK(text::toNumber(s) == value,
                  number(value) + " gave " + shown(s) + ", which reads back as " + number(text::toNumber(s)));
    // The fewest digits: those of a fraction never exceed the 17 that any double needs. (A whole number shows
    // all its digits, exactly: 1e106 is written out.)
    if (s.find('.') == std::string::npos) return;
    std::string digits;
    for (char c : s)
        if (c >= '0' && c <= '9') digits += c;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    XL_FUZZ_CHECK(digits.size() <= 17, number(value) + " gave " + shown(s));
}

void rounding(double value, int decimals) {
    const double r = text::round(value, decimals);
    if (!std::isfinite(value)) {
        XL_FUZZ_CHECK(std::isnan(value) ? std::isnan(r) : r == value, number(value));
        return;
    }
    const std::string before = text::numberToText(value), after = text::numberToText(r);
    XL_FUZZ_CHECK(std::isfinite(r), number(value) + " to " + std::to_string(decimals) + " gave " + number(r));
    XL_FUZZ_CHECK(decimalsOf(after) <= static_cast<std::size_t>(decimals),
                  shown(before) + " to " + std::to_string(decimals) + " gave " + shown(after));
    if (decimalsOf(before) <= static_cast<std::size_t>(decimals)) {
        XL_FUZZ_CHECK(r == value,
                      shown(before) + " to " + std::to_string(decimals) + " gave " + shown(after));
        return;
    }
    // The same as rounding the decimal text by hand: keep `decimals` digits, add one unit when the next is 5
    // or more (away from zero), compare as numbers.
    const std::string magnitude = before.starts_with('-') ? before.substr(1) : before;
    const std::size_t point = magnitude.find('.');
    std::string kept = magnitude.substr(0, point + 1 + static_cast<std::size_t>(decimals));
    const bool up = magnitude[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
    double expected = std::strtod(kept.c_str(), nullptr);
    if (up) expected += std::pow(10.0, -decimals);
    const double tolerance = std::max(std::fabs(expected) * 1e-15, std::pow(10.0, -decimals) * 1e-6);
    XL_FUZZ_CHECK(std::fabs(std::fabs(r) - expected) <= tolerance,
                  shown(before) + " to " + std::to_string(decimals) + " gave " + shown(after) +
                      ", not about " + number(before.starts_with('-') ? -expected : expected));
    XL_FUZZ_CHECK(text::round(-value, decimals) == -r, shown(before) + " rounds unlike its negative");
}

void trimming(const std::string& s) {
    // Blanks, tabs and full-width spaces taken off the two ends, one at a time.
    std::string_view want = s;
    for (bool more = true; more;) {
        more = false;
        for (std::string_view blank : {" ", "\t", "\xE3\x80\x80"}) {
            if (want.starts_with(blank)) want.remove_prefix(blank.size()), more = true;
            if (want.ends_with(blank)) want.remove_suffix(blank.size()), more = true;
        }
    }
    const std::string t = xl::text::trim(s);
    XL_FUZZ_CHECK(t == want, shown(s) + " gave " + shown(t) + ", not " + shown(want));
    XL_FUZZ_CHECK(xl::text::trim(t) == t, shown(s) + " trims unlike itself");
}

std::string folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

void finding(const std::string& haystack, const std::string& needle, int start, bool ignoreCase) {
    const std::string h = ignoreCase ? folded(haystack) : haystack;
    const std::string n = ignoreCase ? folded(needle) : needle;
    int expected = -1;
    if (!n.empty()) {
        const std::size_t from = static_cast<std::size_t>(std::max(start, 1) - 1);
        const std::size_t at = from > h.size() ? std::string::npos : h.find(n, from);
        expected = at == std::string::npos ? -1 : static_cast<int>(at) + 1;
    }
    const int found = text::find(haystack, needle, start, ignoreCase);
    XL_FUZZ_CHECK(found == expected, "find " + shown(needle) + " in " + shown(haystack) + " from " +
                                         std::to_string(start) + ": " + std::to_string(found));
    int last = -1;
    if (!n.empty()) {
        const std::size_t at = h.rfind(n);
        last = at == std::string::npos ? -1 : static_cast<int>(at) + 1;
    }
    const int foundLast = text::findLast(haystack, needle, ignoreCase);
    XL_FUZZ_CHECK(foundLast == last,
                  "findLast " + shown(needle) + " in " + shown(haystack) + ": " + std::to_string(foundLast));
}

void parts(const std::string& s, const std::string& separator, int count) {
    const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
    XL_FUZZ_CHECK(text::left(s, count) == s.substr(0, std::min(n, s.size())),
                  shown(s) + std::to_string(count));
    XL_FUZZ_CHECK(text::right(s, count) == s.substr(s.size() - std::min(n, s.size())),
                  shown(s) + std::to_string(count));
    const std::vector<std::string> pieces = text::split(s, separator);
    if (s.empty()) {
        XL_FUZZ_CHECK(pieces.empty(), shown(s));
        return;
    }
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) joined += separator;
        joined += pieces[i];
        XL_FUZZ_CHECK(separator.empty() || pieces[i].find(separator) == std::string::npos,
                      shown(s) + " split at " + shown(separator));
    }
    XL_FUZZ_CHECK(joined == s, shown(s) + " split at " + shown(separator) + " joins as " + shown(joined));
}

// A text read as a number: the leading blanks, a sign, digits with at most one point; anything after is
// ignored. The digits alone go to strtod, which then has no exponent or word to take.
void reading(const std::string& s) {
    std::size_t i = s.find_first_not_of(" \t");
    if (i == std::string::npos) i = s.size();
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::string digits;
    bool point = false, any = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            any = true;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
        digits += s[i];
    }
    double expected = any ? std::strtod(digits.c_str(), nullptr) : 0.0;
    // A number beyond the range of a double cannot be held: the rules read it as 0.
    if (std::isinf(expected)) expected = 0.0;
    if (negative) expected = -expected;
    const double read = text::toNumber(s);
    XL_FUZZ_CHECK(read == expected || (read == 0 && expected == 0),
                  shown(s) + " read as " + number(read) + ", not " + number(expected));
}

void division(std::int64_t a, std::int64_t b) {
    const std::int64_t q = text::intDiv(a, b);
    if (b == 0) {
        XL_FUZZ_CHECK(q == 0, std::to_string(a) + " / 0");
        return;
    }
    // Toward zero; the one quotient a 64-bit integer cannot hold stays at its largest value.
    if (a == std::numeric_limits<std::int64_t>::min() && b == -1) {
        XL_FUZZ_CHECK(q == std::numeric_limits<std::int64_t>::max(), std::to_string(q));
        return;
    }
    XL_FUZZ_CHECK(q == a / b, std::to_string(a) + " / " + std::to_string(b) + " = " + std::to_string(q));
}

void sizing(std::uint64_t bytes) {
    const std::string s = text::sizeText(bytes);
    const std::size_t blank = s.find(' ');
    XL_FUZZ_CHECK(blank != std::string::npos, shown(s));
    const std::string figure = s.substr(0, blank), unit = s.substr(blank + 1);
    XL_FUZZ_CHECK(isPlainDecimal(figure) && decimalsOf(figure) <= 1, shown(s));
    const double value = text::toNumber(figure);
    const char* units[] = {"B", "KB", "MB", "GB", "TB"};
    std::size_t index = 0;
    while (index < 5 && unit != units[index]) ++index;
    XL_FUZZ_CHECK(index < 5, shown(s));
    XL_FUZZ_CHECK(index == 4 || value < 1024, shown(s) + " should be in a larger unit");
    XL_FUZZ_CHECK(index == 0 || value >= 1, shown(s) + " should be in a smaller unit");
    const double shownBytes = value * std::pow(1024.0, static_cast<double>(index));
    const double step = std::pow(1024.0, static_cast<double>(index)) * 0.05 + 1;
    XL_FUZZ_CHECK(std::fabs(shownBytes - static_cast<double>(bytes)) <= step * 1.000001,
                  std::to_string(bytes) + " shown as " + shown(s));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0:
            // Any 64 bits: denormals, infinities and NaNs too.
            numberText(std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>()));
            break;
        case 1: {
            // Numbers people see: a few digits either side of the point.
            const double value = static_cast<double>(in.ConsumeIntegral<std::int32_t>()) /
                                 std::pow(10.0, in.ConsumeIntegralInRange(0, 9));
            rounding(value, in.ConsumeIntegralInRange(0, 6));
            break;
        }
        case 2: {
            const double value = std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>());
            rounding(value, in.ConsumeIntegralInRange(-2, 20));
            break;
        }
        case 3:
            trimming(in.ConsumeRemainingBytesAsString());
            break;
        case 4: {
            const bool ignoreCase = in.ConsumeBool();
            const int start = in.ConsumeIntegralInRange(-3, 300);
            const std::string needle = in.ConsumeRandomLengthString(8);
            finding(in.ConsumeRemainingBytesAsString(), needle, start, ignoreCase);
            break;
        }
        case 5: {
            const int count = in.ConsumeIntegralInRange(-3, 300);
            const std::string separator = in.ConsumeRandomLengthString(4);
            parts(in.ConsumeRemainingBytesAsString(), separator, count);
            break;
        }
        case 6:
            reading(in.ConsumeRemainingBytesAsString());
            break;
        case 7: {
            const std::int64_t a = in.ConsumeIntegral<std::int64_t>();
            division(a, in.ConsumeIntegral<std::int64_t>());
            sizing(in.ConsumeIntegral<std::uint64_t>());
            break;
        }
    }
    return 0;
}
