#include "tools/protected_places.h"

#include <gtest/gtest.h>

namespace xl {
namespace {

const ProtectedPlaces kPlaces{
    {"C:\\Windows"},
    {"C:\\Program Files", "C:\\Program Files (x86)"},
    {"C:\\Users"},
    {"D:\\Linked Documents"},  // a profile's Documents that a link takes elsewhere
};

// The folder a file lies in, as the file system resolved it, and whether its files are kept.
TEST(ProtectedPlaces, FoldersWhoseFilesAreKept) {
    struct Case {
        const char* folder;
        bool kept;
    } cases[] = {
        // Drive roots and shares' roots.
        {"C:\\", true},
        {"D:\\", true},
        {"c:", true},
        {"\\\\server\\share", true},
        {"\\\\server\\share\\cache", false},
        {"C:\\Temp", false},
        {"C:\\xltest\\deep\\er", false},
        // The Windows folder and all below it, except its four cleanable folders and theirs.
        {"C:\\Windows", true},
        {"C:\\Windows\\System32", true},
        {"C:\\Windows\\SysWOW64\\drivers", true},
        {"C:\\Windows\\WinSxS\\Temp", true},
        {"C:\\Windows\\System32\\Temp", true},
        {"C:\\Windows\\Logs", true},
        {"C:\\Windows\\SoftwareDistribution", true},
        {"C:\\Windows\\Temp", false},
        {"C:\\Windows\\Temp\\sub", false},
        {"C:\\Windows\\SoftwareDistribution\\Download", false},
        {"C:\\Windows\\SoftwareDistribution\\Download\\a1b2", false},
        {"C:\\Windows\\Minidump", false},
        {"C:\\Windows\\Logs\\CBS", false},
        {"C:\\Windows\\TempX", true},
        {"C:\\Windows\\SoftwareDistribution\\DeliveryOptimization\\Cache\\0a", false},
        {"C:"
         "\\Windows\\ServiceProfiles\\NetworkService\\AppData\\Local\\Microsoft\\Windows\\DeliveryOptimizatio"
         "n\\Cache",
         false},
        {"C:\\Windows\\ServiceProfiles\\NetworkService\\AppData\\Local\\Microsoft\\Windows", true},
        {"C:\\Windows.old", false},
        // Case and slash variants, the long-path prefix, doubled and trailing separators.
        {"c:\\WINDOWS\\system32", true},
        {"C:/Windows/System32", true},
        {"\\\\?\\C:\\Windows\\System32", true},
        {"C:\\Windows\\\\System32\\", true},
        {"c:\\windows\\TEMP", false},
        // ".." and "." are taken out before the rules apply; climbing above the root names nothing.
        {"C:\\Temp\\..\\Windows\\System32", true},
        {"C:\\Windows\\Temp\\..\\System32", true},
        {"C:\\Windows\\System32\\..\\Temp", false},
        {"C:\\Windows\\.\\System32", true},
        {"C:\\..\\Temp", true},
        // Program folders.
        {"C:\\Program Files", true},
        {"C:\\Program Files\\Vendor\\cache", true},
        {"C:\\PROGRAM FILES (X86)\\app", true},
        {"C:\\Program Files Extra", false},
        // Profiles: the profile's own folder and its user folders are kept, AppData is not.
        {"C:\\Users", false},
        {"C:\\Users\\bob", true},
        {"C:\\Users\\Public", true},
        {"C:\\Users\\bob\\AppData\\Local\\Temp", false},
        {"C:\\Users\\bob\\AppData\\Local\\Google\\Chrome\\User Data\\Default\\Cache", false},
        {"C:\\Users\\bob\\Desktop", true},
        {"C:\\Users\\bob\\Documents\\sub\\deeper", true},
        {"C:\\Users\\bob\\downloads", true},
        {"C:\\Users\\bob\\Pictures", true},
        {"C:\\Users\\bob\\Music", true},
        {"C:\\Users\\bob\\Videos", true},
        {"C:\\Users\\bob\\Favorites", true},
        {"C:\\Users\\bob\\OneDrive", true},
        {"C:\\Users\\bob\\OneDrive - 岫灵\\报告", true},
        {"C:\\Users\\bob\\DocumentsOld", false},
        {"C:\\Users\\bob\\Contacts", false},
        // Where a link takes a user folder, that place is kept too.
        {"D:\\Linked Documents", true},
        {"D:\\Linked Documents\\2024", true},
        {"D:\\Linked", false},
        // A path that names no drive or share cannot be placed: kept. A share needs both its names, and a
        // device prefix left where a server would stand names no server.
        {"", true},
        {"relative\\folder", true},
        {"\\\\server\\\\share", true},
        {"\\\\\\share\\x", true},
        {"\\\\?\\\\.\\server\\share\\x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(isProtectedFolder(c.folder, kPlaces), c.kept);
    }
}

TEST(ProtectedPlaces, NoPlacesKnownLeavesOnlyRootsKept) {
    const ProtectedPlaces none{};
    EXPECT_TRUE(isProtectedFolder("C:\\", none));
    EXPECT_FALSE(isProtectedFolder("C:\\Windows\\System32", none));
}

TEST(ProtectedPlaces, NormalisedPathsAndTheirParts) {
    struct Case {
        const char* path;
        const char* normalised;
        const char* parent;
    } cases[] = {
        {"C:\\a\\b.txt", "C:\\a\\b.txt", "C:\\a"},
        {"C:\\a.txt", "C:\\a.txt", "C:\\"},
        {"C:/a//b/./c/../d.txt", "C:\\a\\b\\d.txt", "C:\\a\\b"},
        {"\\\\?\\C:\\long\\x", "C:\\long\\x", "C:\\long"},
        {"\\\\?\\UNC\\srv\\share\\x", "\\\\srv\\share\\x", "\\\\srv\\share\\"},
        {"C:\\", "C:\\", "C:\\"},
        {"C:\\a\\..\\..\\b", "", ""},
        {"a\\b", "", ""},
        // Found by the fuzzer: an empty share name, and a second device prefix, gave names that did not
        // normalise to themselves.
        {"\\\\server\\\\share\\x", "", ""},
        {"\\\\?\\\\\\.\\-UNC\\x", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string n = normalisePath(c.path);
        EXPECT_EQ(n, c.normalised);
        EXPECT_EQ(parentFolder(n), c.parent);
    }
    EXPECT_TRUE(isWithin("C:\\Cache\\a\\b.tmp", "c:\\cache"));
    EXPECT_TRUE(isWithin("C:\\Cache", "C:\\Cache"));
    EXPECT_FALSE(isWithin("C:\\CacheX\\b.tmp", "C:\\Cache"));
    EXPECT_FALSE(isWithin("C:\\Other\\b.tmp", "C:\\Cache"));
    EXPECT_TRUE(isWithin("C:\\b.tmp", "C:\\"));
}

}  // namespace
}  // namespace xl
