/*
 * Checks how the launcher builds the two paths where it looks for its library, then runs its whole
 * decision sequence against a scripted system. The Launch tests tell a ScriptedPlatform which
 * files load, what the registry holds and which function is exported, call launch, and compare the
 * recorded events and load attempts with the expected order. The run function and the GetNewSock
 * variants are plain functions, so what they see passes through globals that the fixture resets
 * before each test.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "launcher/launch.h"

namespace xl::launcher {
namespace {

// The folder keeps its trailing backslash, so a file name can be appended directly: C:\a.exe gives
// C:\. Without a backslash the folder is empty, and besideLibraryPath then gives no path instead
// of a bare file name.
TEST(LauncherPaths, ProgramFolderKeepsEverythingUpToTheLastBackslash) {
    struct Case {
        const wchar_t* name;
        std::wstring path;
        std::wstring folder;
    };
    // 3 + 300 + 12 = 315 characters, past the classic 260-character Windows path limit.
    const std::wstring deep = L"C:\\" + std::wstring(300, L'd') + L"\\xiuling.exe";
    const Case cases[] = {
        {L"plain", L"C:\\Program Files\\Xiuling\\xiuling.exe", L"C:\\Program Files\\Xiuling\\"},
        {L"Chinese folder", L"D:\\岫灵\\工具\\xiuling.exe", L"D:\\岫灵\\工具\\"},
        {L"drive root", L"C:\\a.exe", L"C:\\"},
        {L"short name near the end is not a problem", L"C:\\x\\a.exe", L"C:\\x\\"},
        {L"deeper than 260 characters, untruncated", deep, L"C:\\" + std::wstring(300, L'd') + L"\\"},
        {L"no backslash at all", L"xiuling.exe", L""},
        {L"empty", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::wcslen(c.name)));
        EXPECT_EQ(programFolder(c.path), c.folder);
    }
    EXPECT_EQ(besideLibraryPath(L"D:\\岫灵\\xiuling.exe"), L"D:\\岫灵\\krnln.fnr");
    EXPECT_EQ(besideLibraryPath(L"xiuling.exe"), std::nullopt);
}

// The separator is added only where it is missing, so both spellings of a folder give the same
// path. An empty folder is refused, since joining it would point at the root of the current drive.
TEST(LauncherPaths, InstalledLibraryGetsOneBackslashAndRefusesAbsurdPaths) {
    EXPECT_EQ(installedLibraryPath(L"C:\\E\\lib"), L"C:\\E\\lib\\krnln.fne");
    EXPECT_EQ(installedLibraryPath(L"C:\\E\\lib\\"), L"C:\\E\\lib\\krnln.fne");
    EXPECT_EQ(installedLibraryPath(L"C:\\易\\"), L"C:\\易\\krnln.fne");
    EXPECT_EQ(installedLibraryPath(L""), std::nullopt);

    // The longest folder that still fits with the backslash and the file name, and one character more.
    const std::size_t fits = kMaxPathLength - 1 - kInstalledLibrary.size();
    EXPECT_TRUE(installedLibraryPath(std::wstring(fits, L'a')).has_value());
    EXPECT_EQ(installedLibraryPath(std::wstring(fits + 1, L'a')), std::nullopt);
    // The folder brings its own backslash, so none is added: fits + 1 + the file name is exactly
    // kMaxPathLength, and that length is still allowed.
    EXPECT_EQ(installedLibraryPath(std::wstring(fits, L'a') + L"\\")->size(), kMaxPathLength);
}

// ---- the whole decision sequence against a scripted system
// -------------------------------------------------

int g_runCalls = 0;
int g_runResult = 0;
const ProgramImage* g_runImage = nullptr;
int runProgram(const ProgramImage* image) {
    ++g_runCalls;
    g_runImage = image;
    return g_runResult;
}
std::int32_t g_getNewSockArgument = 0;
// Gives the run function only for argument 1000; with another one launch would get 0 and take its
// failure path.
std::uintptr_t getNewSockGives(std::int32_t argument) {
    g_getNewSockArgument = argument;
    return argument == 1000 ? reinterpret_cast<std::uintptr_t>(&runProgram) : 0;
}
std::uintptr_t getNewSockFails(std::int32_t) {
    return 0;
}
// An address that is no code at all: calling it would crash the process.
std::uintptr_t getNewSockGivesData(std::int32_t) {
    return reinterpret_cast<std::uintptr_t>(&g_runResult);
}

// loads lists each attempt, while events notes only loads that succeeded, so a failed attempt
// shows in loads alone.
struct ScriptedPlatform final : Platform {
    std::wstring path = L"C:\\app\\xiuling.exe";
    std::vector<std::wstring> loadable;   // files that load as libraries
    std::optional<std::wstring> install;  // the registry value
    GetNewSockFn export_ = &getNewSockGives;

    std::vector<std::string> events;  // what the launcher did, in order
    std::vector<std::wstring> loads;

    std::wstring programPath() override { return path; }
    LibraryHandle load(const std::wstring& file) override {
        loads.push_back(file);
        for (std::size_t i = 0; i < loadable.size(); ++i)
            if (loadable[i] == file) {
                events.push_back("load");
                // The index plus one, so that the first file does not get a null handle, which
                // would mean a failed load.
                return reinterpret_cast<LibraryHandle>(i + 1);
            }
        return nullptr;
    }
    std::optional<std::wstring> installPath() override {
        events.push_back("registry");
        return install;
    }
    GetNewSockFn findGetNewSock(LibraryHandle) override { return export_; }
    // The library's code is the run function alone; asked with the library that was loaded.
    bool isCodeOf(LibraryHandle library, std::uintptr_t address) override {
        events.push_back("code check");
        return library != nullptr && address == reinterpret_cast<std::uintptr_t>(&runProgram);
    }
    void release(LibraryHandle) override { events.push_back("release"); }
    void showFailure() override { events.push_back("failure box"); }
};

class Launch : public ::testing::Test {
  protected:
    // The globals outlive a test, so a count or image left by one would otherwise leak into the
    // next.
    void SetUp() override {
        g_runCalls = 0;
        g_runResult = 0;
        g_runImage = nullptr;
        g_getNewSockArgument = 0;
        image_.entry = nullptr;
    }
    ScriptedPlatform platform_;
    ProgramImage image_{};
};

// No registry event means installPath was not called, although it holds a usable folder. There is
// no release event either: after a successful run the library stays loaded.
TEST_F(Launch, LibraryBesideTheProgramWinsAndTheRegistryIsNotRead) {
    platform_.loadable = {L"C:\\app\\krnln.fnr", L"C:\\E\\krnln.fne"};
    platform_.install = L"C:\\E";
    EXPECT_EQ(launch(platform_, image_), 0);
    EXPECT_EQ(platform_.events, (std::vector<std::string>{"load", "code check"}));
    EXPECT_EQ(g_getNewSockArgument, 1000);
    EXPECT_EQ(g_runCalls, 1);
    EXPECT_EQ(g_runImage, &image_);
}

// Each spelling gets a fresh platform, but g_runCalls adds up over both, hence 2. The loads show
// that the file beside the program is tried first.
TEST_F(Launch, WithoutItTheInstallFolderIsUsedWithOrWithoutTrailingBackslash) {
    for (std::wstring folder : {L"D:\\运行库", L"D:\\运行库\\"}) {
        ScriptedPlatform platform;
        platform.loadable = {L"D:\\运行库\\krnln.fne"};
        platform.install = folder;
        EXPECT_EQ(launch(platform, image_), 0);
        EXPECT_EQ(platform.loads,
                  (std::vector<std::wstring>{L"C:\\app\\krnln.fnr", L"D:\\运行库\\krnln.fne"}));
    }
    EXPECT_EQ(g_runCalls, 2);
}

// A release appears only where a load succeeded, and it comes before the box. A 0 from GetNewSock
// is turned down before the code check; a nonzero address has to pass it before it may be called.
TEST_F(Launch, EveryFailureReleasesWhatWasLoadedThenShowsTheBoxAndGivesMinusOne) {
    struct Case {
        const char* name;
        std::vector<std::wstring> loadable;
        std::optional<std::wstring> install;
        GetNewSockFn export_;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"no library beside, no install key",
         {},
         std::nullopt,
         &getNewSockGives,
         {"registry", "failure box"}},
        {"install folder without the library", {}, L"C:\\E", &getNewSockGives, {"registry", "failure box"}},
        {"empty install path", {}, L"", &getNewSockGives, {"registry", "failure box"}},
        {"install path too long to use",
         {},
         std::wstring(kMaxPathLength, L'x'),
         &getNewSockGives,
         {"registry", "failure box"}},
        {"library without GetNewSock",
         {L"C:\\app\\krnln.fnr"},
         std::nullopt,
         nullptr,
         {"load", "release", "failure box"}},
        {"GetNewSock gives 0",
         {L"C:\\app\\krnln.fnr"},
         std::nullopt,
         &getNewSockFails,
         {"load", "release", "failure box"}},
        {"GetNewSock gives an address outside the library's code",
         {L"C:\\app\\krnln.fnr"},
         std::nullopt,
         &getNewSockGivesData,
         {"load", "code check", "release", "failure box"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform platform;
        platform.loadable = c.loadable;
        platform.install = c.install;
        platform.export_ = c.export_;
        EXPECT_EQ(launch(platform, image_), -1);
        EXPECT_EQ(platform.events, c.events);
    }
    EXPECT_EQ(g_runCalls, 0);
}

// launch hands back the run function's own result, so -1 alone does not tell a failed start from a
// refusing run. The events do: neither release nor failure box.
TEST_F(Launch, RunFunctionRefusingTheImageEndsWithMinusOneWithoutASecondBox) {
    platform_.loadable = {L"C:\\app\\krnln.fnr"};
    g_runResult = -1;
    EXPECT_EQ(launch(platform_, image_), -1);
    EXPECT_EQ(platform_.events, (std::vector<std::string>{"load", "code check"}));
}

// An empty program path gives no folder, so the attempt beside the program is skipped: loads holds
// a single entry and no bare krnln.fnr.
TEST_F(Launch, UnknownProgramFolderFallsBackToTheInstallFolder) {
    platform_.path = L"";
    platform_.loadable = {L"C:\\E\\krnln.fne"};
    platform_.install = L"C:\\E";
    EXPECT_EQ(launch(platform_, image_), 0);
    EXPECT_EQ(platform_.loads, (std::vector<std::wstring>{L"C:\\E\\krnln.fne"}));
}

}  // namespace
}  // namespace xl::launcher
