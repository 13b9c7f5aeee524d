#include "app/text_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace xl::text {
namespace {

TEST(TextRules, FindForwardsAndBackwards) {
    struct Case {
        std::string_view text, what;
        int start;
        bool ignoreCase;
        int forward, backward;
    } cases[] = {
        {"abcabc", "b", 1, false, 2, 5},
        {"abcabc", "b", 3, false, 5, 5},    // start is 1-based and inclusive
        {"abcabc", "x", 1, false, -1, -1},  // absent
        {"abc", "", 1, false, -1, -1},      // nothing to find
        {"", "a", 1, false, -1, -1},
        {"C:\\TEMP\\A.TXT", "*", 1, false, -1, -1},
        {"C:\\TEMP\\*.TMP", "\\", 1, false, 3, 8},
        {"Hello", "HELLO", 1, true, 1, 1},  // ASCII case folded
        {"Hello", "HELLO", 1, false, -1, -1},
        {"系统信息", "信息", 1, false, 7, 7},  // UTF-8: positions count bytes
        {"abc", "c", 0, false, 3, 3},          // a start below 1 counts as 1
        {"abc", "a", 9, false, -1, 1},         // a start past the end finds nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.what));
        EXPECT_EQ(find(c.text, c.what, c.start, c.ignoreCase), c.forward);
        EXPECT_EQ(findLast(c.text, c.what, c.ignoreCase), c.backward);
    }
}

TEST(TextRules, LeftRightAndTheFileNameOfAnAddress) {
    EXPECT_EQ(left("abcdef", 3), "abc");
    EXPECT_EQ(left("abc", 10), "abc");
    EXPECT_EQ(left("abc", 0), "");
    EXPECT_EQ(left("abc", -1), "");
    EXPECT_EQ(right("abcdef", 2), "ef");
    EXPECT_EQ(right("abc", 10), "abc");
    EXPECT_EQ(right("abc", -1), "");
    // The way callers take the part after the last separator: right(len - position).
    std::string_view url = "http://h/x/KB123.exe";
    EXPECT_EQ(right(url, static_cast<int>(url.size()) - findLast(url, "/")), "KB123.exe");
    std::string_view folder = "C:\\TEMP\\*.tmp";
    EXPECT_EQ(left(folder, findLast(folder, "\\")), "C:\\TEMP\\");
}

TEST(TextRules, Split) {
    struct Case {
        std::string_view text, separator;
        std::vector<std::string> parts;
    } cases[] = {
        {"", "\r\n", {}},          // an empty text gives no parts
        {"one", "\r\n", {"one"}},  // no separator: one part
        {"a\r\nb\r\nc", "\r\n", {"a", "b", "c"}},
        {"a\r\n\r\nb", "\r\n", {"a", "", "b"}},  // empty parts are kept
        {"a\r\n", "\r\n", {"a", ""}},
        {"a\nb", "\r\n", {"a\nb"}},  // a lone LF is not the separator
        {"x\ty", "\t", {"x", "y"}},
    };
    for (const Case& c : cases) EXPECT_EQ(split(c.text, c.separator), c.parts) << c.text;
}

TEST(TextRules, TrimBothEndsOnly) {
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"  a b  ", "a b"},
        {"\ta\t", "a"},
        {"\xE3\x80\x80全角\xE3\x80\x80", "全角"},  // the full-width space
        {"x \r\n y", "x \r\n y"},                  // spaces around inner line breaks stay
        {"   ", ""},
        {"", ""},
        {"\r\nx\r\n", "\r\nx\r\n"},  // line breaks are not blanks
    };
    for (const Case& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.in;
}

TEST(TextRules, NumberToText) {
    struct Case {
        double value;
        std::string_view text;
    } cases[] = {
        {33, "33"},
        {0, "0"},
        {-0.0, "0"},
        {-1, "-1"},
        {12.1, "12.1"},
        {96.5, "96.5"},
        {0.1, "0.1"},
        {2147483648.0, "2147483648"},
        {1e20, "100000000000000000000"},
        {195312.5, "195312.5"},
        {-2.25, "-2.25"},
        {16, "16"},
        {NAN, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(numberToText(c.value), c.text) << c.value;
}

TEST(TextRules, RoundTiesAwayFromZeroOnTheDecimalForm) {
    struct Case {
        double value;
        int decimals;
        double rounded;
    } cases[] = {
        {12.06, 1, 12.1}, {12.04, 1, 12.0},  {0.05, 1, 0.1},  {0.15, 1, 0.2},  {2.5, 0, 3.0},
        {-2.5, 0, -3.0},  {-0.05, 1, -0.1},  {9.96, 1, 10.0}, {99.95, 1, 100}, {16.0, 1, 16.0},
        {1.005, 2, 1.01}, {123.456, 0, 123}, {0.0, 1, 0.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(round(c.value, c.decimals), c.rounded) << c.value;
    EXPECT_EQ(numberToText(round(12.06, 1)), "12.1");
    EXPECT_EQ(numberToText(round(524800.0 / 1024, 1)), "512.5");
}

TEST(TextRules, TextToNumber) {
    struct Case {
        std::string_view text;
        double value;
    } cases[] = {
        {"32", 32},   {" 48", 48}, {"-3", -3}, {"+7", 7}, {"1.5", 1.5}, {".5", 0.5},
        {"12px", 12}, {"abc", 0},  {"", 0},    {"-", 0},  {"inf", 0},   {"nan", 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(toNumber(c.text), c.value) << c.text;
}

TEST(TextRules, IntegerDivisionAndBitwiseAnd) {
    EXPECT_EQ(intDiv(7, 2), 3);
    EXPECT_EQ(intDiv(-7, 2), -3);  // toward zero
    EXPECT_EQ(intDiv(5, 0), 0);
    EXPECT_EQ(intDiv(-5, -1), 5);
    // The one quotient 64 bits cannot hold stays at the largest value instead of overflowing.
    EXPECT_EQ(intDiv(std::numeric_limits<std::int64_t>::min(), -1), std::numeric_limits<std::int64_t>::max());
    // The download speed: bytes x 1000 \ 1024 \ elapsed, with 64-bit room for large downloads.
    EXPECT_EQ(intDiv(intDiv(16384LL * 1000, 1024), 10), 1600);
    EXPECT_EQ(intDiv(intDiv(209715200LL * 1000, 1024), 1500), 136533);
    EXPECT_EQ(bitAnd(0x05, 0x04), 4);
    EXPECT_EQ(bitAnd(0x03, 0x04), 0);
}

TEST(TextRules, SizeText) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {2148, "2.1 KB"},  // 2.098 rounds to one decimal
        {1536, "1.5 KB"},
        {12 * 1024, "12 KB"},
        {1048524, "1023.9 KB"},
        {1048575, "1 MB"},  // 1023.999 KB would read 1024 KB: it is 1 MB
        {3 * 1024 * 1024, "3 MB"},
        {3565158, "3.4 MB"},
        {5ULL * 1024 * 1024 * 1024, "5 GB"},
        {3ULL << 40, "3 TB"},
        {5000ULL << 40, "5000 TB"},  // no unit above TB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(sizeText(c.bytes), c.text);
    }
}

}  // namespace
}  // namespace xl::text
