/*
 * Searches, cuts, splits and trims texts by byte, and converts between numbers and text. The
 * number side rests on one decimal form, the shortest that reads back as the same double:
 * numberToText prints it, round works on its digits, and sizeText uses both. Nothing here keeps
 * state, and unusable input gives a plain value such as -1, 0 or an empty result.
 */
#include "app/text_rules.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

namespace xl::text {

namespace {

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The caller must make sure that `what` fits at `at`, because the folding loop indexes `text`
// unchecked; find and findLast both bound `at` that way.
bool sameAt(std::string_view text, std::size_t at, std::string_view what, bool ignoreCase) {
    if (!ignoreCase) return text.compare(at, what.size(), what) == 0;
    for (std::size_t i = 0; i < what.size(); ++i)
        if (foldAscii(text[at + i]) != foldAscii(what[i])) return false;
    return true;
}

// The shortest fixed-point form that reads back as the same double.
std::string shortestFixed(double value) {
    // Fixed notation can be long: the largest double has 309 digits, and the tiniest ones need
    // over 320 characters after "0.".
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc{}) return "0";
    return std::string(buf, end);
}

}  // namespace

int find(std::string_view text, std::string_view what, int start, bool ignoreCase) {
    start = std::max(start, 1);
    if (what.empty() || what.size() > text.size()) return -1;
    // A start too near or past the end fails the bound at once and gives -1.
    for (std::size_t at = static_cast<std::size_t>(start - 1); at + what.size() <= text.size(); ++at)
        if (sameAt(text, at, what, ignoreCase)) return static_cast<int>(at) + 1;
    return -1;
}

int findLast(std::string_view text, std::string_view what, bool ignoreCase) {
    if (what.empty() || what.size() > text.size()) return -1;
    // Starts one past the last place `what` fits, since the test lowers `at` before the body runs.
    // For 5 bytes and a 2-byte `what`, `at` goes from 3 down to 0 without wrapping.
    for (std::size_t at = text.size() - what.size() + 1; at-- > 0;)
        if (sameAt(text, at, what, ignoreCase)) return static_cast<int>(at) + 1;
    return -1;
}

std::string left(std::string_view text, int count) {
    if (count <= 0) return {};
    return std::string(text.substr(0, static_cast<std::size_t>(count)));
}

std::string right(std::string_view text, int count) {
    if (count <= 0) return {};
    // Capping the count keeps the unsigned subtraction below from wrapping.
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(count));
    return std::string(text.substr(text.size() - n));
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    if (separator.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    std::size_t from = 0;
    for (;;) {
        std::size_t at = text.find(separator, from);
        // The rest counts as a part even when empty, so "a,b," split at "," gives "a", "b" and "".
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(from));
            return parts;
        }
        parts.emplace_back(text.substr(from, at - from));
        from = at + separator.size();
    }
}

std::string trim(std::string_view text) {
    constexpr std::string_view kFullWidthSpace = "\xE3\x80\x80";  // U+3000
    // Each pass takes off one blank of either kind, so mixed runs of ASCII and full-width blanks
    // go too.
    for (;;) {
        if (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
            text.remove_prefix(1);
        } else if (text.starts_with(kFullWidthSpace)) {
            text.remove_prefix(kFullWidthSpace.size());
        } else {
            break;
        }
    }
    for (;;) {
        if (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
            text.remove_suffix(1);
        } else if (text.ends_with(kFullWidthSpace)) {
            text.remove_suffix(kFullWidthSpace.size());
        } else {
            break;
        }
    }
    return std::string(text);
}

std::string numberToText(double value) {
    if (!std::isfinite(value)) return "0";
    if (value == 0.0) return "0";  // also -0
    return shortestFixed(value);
}

double round(double value, int decimals) {
    if (!std::isfinite(value) || decimals < 0) return value;
    // Round the shortest decimal form itself, so 0.05 rounds to 0.1 although its double lies just below 0.05.
    std::string s = shortestFixed(std::fabs(value));
    std::size_t point = s.find('.');
    if (point == std::string::npos || s.size() - point - 1 <= static_cast<std::size_t>(decimals))
        return value;
    // The first dropped digit alone decides. The sign is already off, so a tie grows in magnitude
    // for negative values too.
    bool up = s[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
    // The kept digits are joined without the point so that a carry can run straight through. For
    // 9.96 to one decimal, "99" carries to "00", gains a leading 1 as "100", and the point goes
    // back in to give 10.0.
    std::string digits = s.substr(0, point) + s.substr(point + 1, static_cast<std::size_t>(decimals));
    if (up) {
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0) {
            digits = "1" + digits;
        } else {
            ++digits[i - 1];
        }
    }
    if (decimals > 0) {
        std::size_t at = digits.size() - static_cast<std::size_t>(decimals);
        digits = digits.substr(0, at) + "." + digits.substr(at);
    }
    double result = 0.0;
    std::from_chars(digits.data(), digits.data() + digits.size(), result);
    return value < 0 ? -result : result;
}

double toNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would itself accept a minus sign, "inf" or "nan"; demanding a digit or point here
    // makes "+-5" and "inf" give 0.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
        return 0.0;
    double value = 0.0;
    // Parsing stops at the first character that does not fit, and the fixed format leaves
    // exponents unread: "12abc" gives 12 and "1e5" gives 1.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (ec != std::errc{}) return 0.0;
    return negative ? -value : value;
}

std::int64_t intDiv(std::int64_t dividend, std::int64_t divisor) {
    if (divisor == 0) return 0;
    // The one quotient a 64-bit integer cannot hold (the smallest divided by -1) stays at the largest.
    if (divisor == -1)
        return dividend == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max()
                                                                    : -dividend;
    return dividend / divisor;
}

std::int64_t bitAnd(std::int64_t a, std::int64_t b) {
    return a & b;
}

std::string sizeText(std::uint64_t bytes) {
    if (bytes < 1024) return numberToText(static_cast<double>(bytes)) + " B";
    constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // Moves up while the rounded figure would read 1024 or more ("1024 KB" is "1 MB").
    while (unit + 1 < std::size(kUnits) && round(value, 1) >= 1024) {
        // Divides the unrounded value, so rounding errors do not pile up from unit to unit.
        // 1048524 bytes stay "1023.9 KB", while one byte more rounds to 1024 and becomes "1 MB".
        // Sizes beyond the last unit stay in TB.
        value /= 1024;
        ++unit;
    }
    return numberToText(round(value, 1)) + " " + kUnits[unit];
}

}  // namespace xl::text
