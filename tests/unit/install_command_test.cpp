// Each patch type installs through the program Windows provides for it, silently and with the path quoted.
#include "patches/install_command.h"

#include <gtest/gtest.h>

#include <string>

namespace xl {
namespace {

// The table also fixes how the type is read: letter case is ignored (.EXE, .Cab), only the last
// extension counts (KB1.exe.txt is refused), and a dot in a folder name is no extension
// (C:\TE.exe\noextension is refused).
TEST(InstallCommand, ByFileType) {
    constexpr std::string_view sys = "C:\\windows\\system32";
    // application and commandLine are either both set or both nullopt; nullopt means that no
    // request may come back.
    struct Case {
        std::string_view path;
        std::optional<std::string_view> application, commandLine;
    } cases[] = {
        {"C:\\TEMP\\KB1.exe", "C:\\TEMP\\KB1.exe", "\"C:\\TEMP\\KB1.exe\" /passive /norestart"},
        {"C:\\TEMP\\Setup Patch.EXE", "C:\\TEMP\\Setup Patch.EXE",
         "\"C:\\TEMP\\Setup Patch.EXE\" /passive /norestart"},
        {"C:\\TEMP\\w.msu", "C:\\windows\\system32\\wusa.exe",
         "\"C:\\windows\\system32\\wusa.exe\" \"C:\\TEMP\\w.msu\" /quiet /norestart"},
        {"C:\\TEMP\\p.Cab", "C:\\windows\\system32\\DISM.exe",
         "\"C:\\windows\\system32\\DISM.exe\" /Online /Add-Package /PackagePath:\"C:\\TEMP\\p.Cab\" /Quiet "
         "/NoRestart"},
        {"C:\\TEMP\\m.msi", "C:\\windows\\system32\\msiexec.exe",
         "\"C:\\windows\\system32\\msiexec.exe\" /i \"C:\\TEMP\\m.msi\" /passive /norestart"},
        {"C:\\TEMP\\KB1.exe.txt", std::nullopt, std::nullopt},
        {"C:\\TEMP\\archive.zip", std::nullopt, std::nullopt},
        {"C:\\TEMP\\noextension", std::nullopt, std::nullopt},
        {"C:\\TE.exe\\noextension", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<RunRequest> got = installCommand(c.path, sys);
        // ASSERT, because the lines below dereference both optionals; a mismatch has to end the
        // test first. When both are empty, the refusal was expected and the case is done.
        ASSERT_EQ(got.has_value(), c.application.has_value()) << c.path;
        if (!got) continue;
        EXPECT_EQ(got->application, *c.application);
        EXPECT_EQ(got->commandLine, *c.commandLine);
        // The exit code can be judged only if the run is waited for.
        EXPECT_TRUE(got->wait);
        EXPECT_TRUE(got->hidden);
    }
}

// Windows' MAX_PATH of 260 counts the terminating null, which leaves 259 units for the path
// itself.
TEST(InstallCommand, APathIsStartableUpTo259Utf16Units) {
    const std::string folder = "C:\\TEMP\\";  // 8 units
    struct Case {
        const char* why;
        std::string name;
        bool startable;
    };
    // The first case adds up as 8 for the folder, 247 for the x's and 4 for ".exe", 259 in all.
    // The Chinese name also makes 8 + 2 + 245 + 4 = 259 units, though it takes 263 bytes, so a
    // limit counted in bytes would wrongly refuse it.
    const Case cases[] = {
        {"251 units: 259 in all", std::string(247, 'x') + ".exe", true},
        {"252 units: 260 in all", std::string(248, 'x') + ".exe", false},
        {"255 units, the longest name a folder holds", std::string(251, 'x') + ".exe", false},
        // Counted as Windows counts, not in bytes: two Chinese characters are two units (six bytes) ...
        {"Chinese characters count one each", "补丁" + std::string(245, 'x') + ".exe", true},
        // ... and a character beyond the first plane is a surrogate pair, two units.
        {"a pair counts two", "\xF0\x9F\x98\x80" + std::string(245, 'x') + ".exe", true},
        {"a pair counts two, one over", "\xF0\x9F\x98\x80" + std::string(246, 'x') + ".exe", false},
    };
    for (const Case& c : cases) EXPECT_EQ(startablePath(folder + c.name), c.startable) << c.why;
}

// 3010 and 1641 are Windows Installer's codes for a restart that is required and one that has
// begun; in both cases the patch is in place. The last row has exit code 0 but never started, so a
// zero alone must not pass as success.
TEST(InstallCommand, SuccessIsZeroOrARestartCode) {
    struct Case {
        RunResult result;
        bool installed;
    } cases[] = {
        {{true, 0, 0}, true},     {{true, 3010, 0}, true}, {{true, 1641, 0}, true},
        {{true, 1603, 0}, false}, {{true, 1, 0}, false},   {{true, 259, 0}, false},  // still running
        {{false, 0, 2}, false},
    };
    // The cases have no names, so the exit code and the started flag identify the one that failed.
    for (const Case& c : cases)
        EXPECT_EQ(installSucceeded(c.result), c.installed) << c.result.exitCode << " " << c.result.started;
}

}  // namespace
}  // namespace xl
