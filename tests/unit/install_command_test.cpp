// Each patch type installs through the program Windows provides for it, silently and with the path quoted.
#include "patches/install_command.h"

#include <gtest/gtest.h>

namespace xl {
namespace {

TEST(InstallCommand, ByFileType) {
    constexpr std::string_view sys = "C:\\windows\\system32";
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
        ASSERT_EQ(got.has_value(), c.application.has_value()) << c.path;
        if (!got) continue;
        EXPECT_EQ(got->application, *c.application);
        EXPECT_EQ(got->commandLine, *c.commandLine);
        EXPECT_TRUE(got->wait);
        EXPECT_TRUE(got->hidden);
    }
}

TEST(InstallCommand, SuccessIsZeroOrARestartCode) {
    struct Case {
        RunResult result;
        bool installed;
    } cases[] = {
        {{true, 0, 0}, true},     {{true, 3010, 0}, true}, {{true, 1641, 0}, true},
        {{true, 1603, 0}, false}, {{true, 1, 0}, false},   {{true, 259, 0}, false},  // still running
        {{false, 0, 2}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(installSucceeded(c.result), c.installed) << c.result.exitCode << " " << c.result.started;
}

}  // namespace
}  // namespace xl
