/*
 * Checks which byte strings isValid accepts as UTF-8 and how many UTF-16 units utf16Length counts,
 * using a table of named cases and a few direct expectations.
 */
#include "app/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace xl::utf8 {
namespace {

TEST(Utf8, ValidityTable) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    // Several rows sit on either side of a limit: ED 9F BF and EE 80 80 pass, while the surrogates
    // between them fail. The literal in CutShortBeforeMore is split because a hex escape takes in
    // every hex digit that follows, and "a" is one.
    const Case cases[] = {
        {"Ascii", "C:\\T\\*.tmp", true},
        {"Chinese", "临时", true},
        {"FourByte", "\xF0\x9F\x98\x80", true},
        {"LastBeforeSurrogates", "\xED\x9F\xBF", true},
        {"FirstAfterSurrogates", "\xEE\x80\x80", true},
        {"HighestCodePoint", "\xF4\x8F\xBF\xBF", true},
        {"Empty", "", true},
        {"GbkChinese", "\xC1\xD9\xCA\xB1", false},
        {"Overlong", "\xC0\xAF", false},
        {"OverlongThree", "\xE0\x80\xAF", false},
        {"OverlongFour", "\xF0\x8F\xBF\xBF", false},
        {"Surrogate", "\xED\xA0\x80", false},
        {"LowSurrogate", "\xED\xBF\xBF", false},
        {"AboveUnicode", "\xF4\x90\x80\x80", false},
        {"CutShort", "\xE4\xB8", false},
        {"CutShortBeforeMore",
         "\xE4\xB8"
         "a",
         false},
        {"LoneContinuation", "\x80", false},
        {"NoLeadByteF5", "\xF5\x80\x80\x80", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isValid(c.bytes), c.valid) << c.name;
}

TEST(Utf8, Utf16LengthCountsAPairBeyondTheFirstPlane) {
    EXPECT_EQ(utf16Length(""), 0u);
    // Each doubled backslash in the source is one character, which gives 13.
    EXPECT_EQ(utf16Length("C:\\TEMP\\a.exe"), 13u);
    EXPECT_EQ(utf16Length("补丁.exe"), 6u);  // three bytes, one unit each
    EXPECT_EQ(utf16Length("\xC3\xA9"), 1u);  // é
    EXPECT_EQ(utf16Length("\xF0\x9F\x98\x80"
                          "a"),
              3u);  // a surrogate pair and an a
}

}  // namespace
}  // namespace xl::utf8
