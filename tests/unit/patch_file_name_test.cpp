// Which addresses name a file that may be written into the download folder, and which never may.
#include "patches/patch_file_name.h"

#include <gtest/gtest.h>

namespace xl {
namespace {

// One row of the table: an address and the exact result wanted for it. The views point at string
// literals, which live as long as the program. A view made from a literal ends at its first NUL,
// so a row can carry a NUL only in the escaped form %00.
struct Case {
    // Printed with a failure, since the rows share two checks and a source line alone would not
    // tell them apart.
    std::string_view why;
    std::string_view url;
    std::optional<std::string_view> name;  // nullopt: the row fails
};

// Accepted rows come first, refused rows after. The name is returned as written but judged by its
// decoded form: KB%20123.exe keeps its %20, while %4EUL.exe is refused because %4E is N and NUL is
// a device. Decoding happens once, so %252F becomes the text %2F, not a slash. Query and fragment
// must not take part in finding the last slash, or sig=abc/def would yield def&x=..\y. The DEL
// literal is split in two because \x7Fb would be read as one hex escape.
const Case kCases[] = {
    {"plain installer", "http://download.example.com/msdownload/update/KB2533552-x64.exe",
     "KB2533552-x64.exe"},
    {"package types keep their extension", "http://h/a/Windows6.1-KB976932-X64.msu",
     "Windows6.1-KB976932-X64.msu"},
    {"query removed", "http://h/dl/KB1.exe?sig=abc/def&x=..\\y", "KB1.exe"},
    {"fragment removed", "http://h/dl/KB2.cab#part/../../x", "KB2.cab"},
    {"fragment holding a ?", "http://h/dl/KB3.msi#a?b", "KB3.msi"},
    {"raw escape kept as written", "http://h/dl/KB%20123.exe", "KB%20123.exe"},
    {"escape that is no separator", "http://h/dl/%252F.exe", "%252F.exe"},
    {"lone percent", "http://h/dl/100%.exe", "100%.exe"},
    {"Chinese name", "http://h/dl/补丁.exe", "补丁.exe"},
    {"device-like but longer", "http://h/dl/CONSOLE.exe", "CONSOLE.exe"},
    {"COM without digit", "http://h/dl/COM.exe", "COM.exe"},
    {"COM10 is a file", "http://h/dl/COM10.exe", "COM10.exe"},
    {"port and user info", "http://u:p@h:8080/x/KB4.exe", "KB4.exe"},

    {"trailing slash", "http://h/dl/", std::nullopt},
    {"no path at all", "http://h", std::nullopt},
    {"host only with query", "http://h?x=a.exe", std::nullopt},
    {"dot dot segment", "http://h/dl/..", std::nullopt},
    {"dot segment", "http://h/dl/.", std::nullopt},
    {"backslash traversal", "http://h/dl/..\\..\\Windows\\evil.exe", std::nullopt},
    {"absolute Windows path", "http://h/C:\\Windows\\System32\\evil.exe", std::nullopt},
    {"drive-relative name", "http://h/dl/C:evil.exe", std::nullopt},
    {"alternate data stream", "http://h/dl/a.exe:stream", std::nullopt},
    {"UNC-looking", "http://h/\\\\server\\share\\x.exe", std::nullopt},
    {"encoded slash", "http://h/dl/..%2F..%2Fevil.exe", std::nullopt},
    {"encoded slash lower case", "http://h/dl/..%2f..%2fevil.exe", std::nullopt},
    {"encoded backslash", "http://h/dl/..%5C..%5Cevil.exe", std::nullopt},
    {"encoded dot dot", "http://h/dl/%2e%2e", std::nullopt},
    {"encoded colon", "http://h/dl/C%3Aevil.exe", std::nullopt},
    {"encoded NUL", "http://h/dl/a.exe%00.txt", std::nullopt},
    {"encoded quote would break the command line", "http://h/dl/a%22%20%2Fx.exe", std::nullopt},
    {"encoded invalid UTF-8", "http://h/dl/%FF.exe", std::nullopt},
    {"control character", "http://h/dl/a\tb.exe", std::nullopt},
    {"DEL character",
     "http://h/dl/a\x7F"
     "b.exe",
     std::nullopt},
    {"encoded DEL", "http://h/dl/a%7Fb.exe", std::nullopt},
    {"surrogate written in UTF-8", "http://h/dl/\xED\xA0\x80.exe", std::nullopt},
    {"encoded surrogate", "http://h/dl/%ED%B0%80.exe", std::nullopt},
    {"wildcard", "http://h/dl/*.exe", std::nullopt},
    {"quote", "http://h/dl/a\".exe", std::nullopt},
    {"pipe", "http://h/dl/a|b.exe", std::nullopt},
    {"angle bracket", "http://h/dl/a<b.exe", std::nullopt},
    {"trailing dot renamed by Windows", "http://h/dl/KB5.exe.", std::nullopt},
    {"trailing blank renamed by Windows", "http://h/dl/KB5.exe ", std::nullopt},
    {"device CON", "http://h/dl/CON", std::nullopt},
    {"device with extension", "http://h/dl/nul.exe", std::nullopt},
    {"device with two extensions", "http://h/dl/Aux.tar.gz", std::nullopt},
    {"device PRN", "http://h/dl/prn.msu", std::nullopt},
    {"device COM1", "http://h/dl/COM1.exe", std::nullopt},
    {"device COM9", "http://h/dl/com9", std::nullopt},
    {"device COM0", "http://h/dl/COM0.exe", std::nullopt},
    {"device LPT0", "http://h/dl/lpt0", std::nullopt},
    {"device LPT1", "http://h/dl/LPT1.cab", std::nullopt},
    {"device with blank before the extension", "http://h/dl/CON .exe", std::nullopt},
    {"console input", "http://h/dl/CONIN$", std::nullopt},
    {"superscript COM", "http://h/dl/COM\xC2\xB9.exe", std::nullopt},
    {"encoded device name", "http://h/dl/%4EUL.exe", std::nullopt},
};

// EXPECT records a failure and goes on, so one bad row does not hide those after it.
TEST(PatchFileName, OnlyPlainNamesInsideTheFolder) {
    for (const Case& c : kCases) {
        std::optional<std::string> got = patchFileName(c.url);
        // The test for a value comes before the dereference, as reading an empty optional is
        // undefined. An empty result never equals a string, so a name wrongly refused fails in the
        // first branch; a name wrongly returned fails in the second.
        if (c.name)
            EXPECT_EQ(got, std::string(*c.name)) << c.why << ": " << c.url;
        else
            EXPECT_EQ(got, std::nullopt) << c.why << ": " << c.url;
    }
}

}  // namespace
}  // namespace xl
