// The host's text and number rules, in one place. Every routine formats and parses through these.
//
// Texts are UTF-8; positions and lengths count bytes, so find, left and right always agree with each other.
// Positions count from 1; a text that is not found gives -1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xl::text {

// First occurrence of `what` at or after `start` (1-based); -1 when absent or `what` is empty.
int find(std::string_view text, std::string_view what, int start = 1, bool ignoreCase = false);
// Last occurrence of `what`; -1 when absent.
int findLast(std::string_view text, std::string_view what, bool ignoreCase = false);

std::string left(std::string_view text, int count);  // count <= 0: empty; past the end: the whole text
std::string right(std::string_view text, int count);

// Parts between separators: an empty text gives no parts, a text without the separator one part.
std::vector<std::string> split(std::string_view text, std::string_view separator);

// Removes ASCII blanks, tabs and the full-width space (U+3000) from both ends only.
std::string trim(std::string_view text);

// Whole values without a point (33, 0, -1); others with the fewest digits that give the value back
// (12.1, 96.5); never an exponent.
std::string numberToText(double value);

// Rounds to `decimals` places; a tie, judged on the value's shortest decimal form, goes away from zero.
double round(double value, int decimals);

// The leading number of a text (blanks before it allowed); 0 for a text that does not start with one.
double toNumber(std::string_view text);

// A size for people: "512 B", then KB, MB, GB or TB (of 1024) with one decimal at most: "3.4 MB", "12 KB".
std::string sizeText(std::uint64_t bytes);

// Integer division truncating toward zero; a divisor of 0 gives 0, and the smallest value divided by -1 the
// largest.
std::int64_t intDiv(std::int64_t dividend, std::int64_t divisor);
std::int64_t bitAnd(std::int64_t a, std::int64_t b);

}  // namespace xl::text
