/*
 * Runs parse over a table of raw byte strings and compares the tab-separated records it returns,
 * passing in a tiny GBK converter so that the results do not depend on the system's code pages.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/list_file.h"

namespace xl::listfile {
namespace {

// Stands in for the system's converter: knows one GBK word and refuses everything else.
std::optional<std::string> oneWordGbk(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes.substr(i, 4) == "\xC1\xD9\xCA\xB1") {
            out += "临时";
            // Three here and one from the loop step past the four bytes of the word.
            i += 3;
        } else if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            out += bytes[i];
        } else {
            return std::nullopt;
        }
    }
    return out;
}

TEST(ListFileParse, RecordsTable) {
    using Records = std::vector<Record>;
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<Records> records;
    };
    // A refused file is nullopt, unlike an empty one, which gives no records. The UTF-8 case works
    // as a check because oneWordGbk would refuse those bytes. The byte order mark is its own
    // literal since a following C would be read as another hex digit, and the NUL case needs its
    // explicit length of 7.
    const Case cases[] = {
        {"LfAndCrlf", "C:\\a\nC:\\b\r\nC:\\c", Records{{"C:\\a"}, {"C:\\b"}, {"C:\\c"}}},
        {"EmptyAndBlankLinesAreNotRecords", "\n\nC:\\a\n \t \r\n\nC:\\b\n\n", Records{{"C:\\a"}, {"C:\\b"}}},
        {"CommentLines", "# temporary files\n  # indented\nC:\\a\n", Records{{"C:\\a"}}},
        {"ByteOrderMark",
         "\xEF\xBB\xBF"
         "C:\\a\n",
         Records{{"C:\\a"}}},
        {"TabsSeparateFieldsBlanksDropped", " C:\\my dir\\a b.txt \t note \t\tx\n",
         Records{{"C:\\my dir\\a b.txt", "note", "", "x"}}},
        {"EmptyFirstField", "\tnote\n", Records{{"", "note"}}},
        {"Utf8ChineseNotDecodedAgain", "C:\\临时\\*.tmp\n", Records{{"C:\\临时\\*.tmp"}}},
        {"GbkDecoded", "C:\\\xC1\xD9\xCA\xB1\\*.tmp\r\n", Records{{"C:\\临时\\*.tmp"}}},
        {"NeitherUtf8NorGbk", "C:\\\xFF\xFE\n", std::nullopt},
        {"NulCharacter", std::string("C:\\a\0b\n", 7), std::nullopt},
        {"Nothing", "", Records{}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.bytes, oneWordGbk), c.records) << c.name;
}

}  // namespace
}  // namespace xl::listfile
