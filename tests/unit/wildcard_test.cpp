#include "tools/wildcard.h"

#include <gtest/gtest.h>

#include "host/fake/wildcard.h"

namespace xl {
namespace {

TEST(Wildcard, LongNamesOnly) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        // What the system's search takes through a short name is not a match here.
        {"*.txt", "a.txt", true},
        {"*.txt", "a.txtx", false},
        {"*.txt", "a.txt.bak", false},
        {"a?c*.log", "abc.log", true},
        {"a?c*.log", "abcdef.log", true},
        {"a?c*.log", "abc.logx", false},
        {"*.htm", "page.html", false},
        // "*.*" and "stem.*" also take names with no dot.
        {"*.*", "README", true},
        {"*.*", "x.y.z", true},
        {"*.*", ".dot", true},
        {"a.*", "a", true},
        {"a.*", "ab", false},
        {"a.*", "a.txt", true},
        {"*", "anything at all", true},
        // "?" is exactly one character, a Chinese one too.
        {"?.txt", "中.txt", true},
        {"?.txt", "ab.txt", false},
        {"?.txt", ".txt", false},
        {"中*", "中文 名.txt", true},
        {"* *", "with blank.txt", true},
        {"* *", "noblank", false},
        // Letters compare without case.
        {"*.TXT", "b.txt", true},
        {"ABC.log", "abc.LOG", true},
        {"*.t?t", "b.TXT", true},
        {"*a*a*", "banana", true},
        {"*a*a*a*a*", "banana", false},
        {"*.tmp", "", false},
        // Found by the fuzzer in the fake host's search: "?" took one byte of a Chinese character, and a name
        // with a dot matched "….*" once the name ran out, even a second time.
        {"?", "文", true},
        {"*.c.*", "a.c", false},
        {"a?.*", "ab.c", true},
        {"a.*.*", "a", false},
        // Every letter with case, not only A to Z.
        {"ä*.tmp", "Ä2.tmp", true},
        {"Ä*.tmp", "ä1.tmp", true},
        {"*.ΣΟΦ", "α.σοφ", true},
        {"σ*", "ς", true},
        {"привет.*", "ПРИВЕТ.txt", true},
        {"ａｂｃ.txt", "ＡＢＣ.TXT", true},
        {"ǅ*", "ǆx", true},
        {"𐐀*", "𐐨.txt", true},  // beyond the Basic Multilingual Plane
        {"ä*.tmp", "a2.tmp", false},
        {"中*", "仲.txt", false},
        // A final dot: the names without an extension.
        {"*.", "README", true},
        {"*.", "a.txt", false},
        {"*.", ".dot", false},
        {"a*.", "abc", true},
        {"a*.", "abc.d", false},
        {"abc.", "ABC", true},
        {"x.y.", "x.y", true},
        {"x.y.", "x.y.z", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
        EXPECT_EQ(matchesWildcard(c.pattern, c.name), c.matches);
        // The fake host's file search follows the same rules (a name is never empty there).
        if (*c.name != '\0') {
            EXPECT_EQ(fake::wildcardMatch(c.pattern, c.name), c.matches);
        }
    }
}

}  // namespace
}  // namespace xl
