// Whose files and settings: every profile the system lists, each with its own places, protected whoever
// runs the program; the window and the console act for the desktop's user, or for every profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console/model.h"
#include "console/verbs.h"
#include "console/waiting_threads.h"
#include "host/fake/fake_host.h"
#include "tools/cleanup.h"
#include "tools/icon_repair.h"
#include "tools/protected_places.h"
#include "tools/user_places.h"
#include "window/bindings.h"
#include "window/definition.h"

namespace xl {
namespace {

using fake::regText;

const std::string kListPath = "C:\\Program Files\\Xiuling\\filelist.edb";
const std::string kAlice = "S-1-5-21-7-7-7-1001", kBob = "S-1-5-21-7-7-7-1002",
                  kCarol = "S-1-5-21-7-7-7-1003";
const std::string kAdmin = "S-1-5-21-7-7-7-500";
// Starts with a backslash because it is appended to a SID to give a path below the Users root.
const std::string kShellFolders =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders\\";

// Takes the events of the fake window and drops them. The program hears only what a test delivers
// through Machine::events, so nothing is handled twice.
struct NoEvents final : EventSink {
    void deliver(ControlId, Event) noexcept override {}
};

// A machine of three people: alice (signed in, hive loaded, Documents redirected to D:\Docs, her own TEMP),
// bob (hive loaded, nothing redirected) and carol (signed out: hive not loaded). The process runs as SYSTEM,
// with SYSTEM's environment, unless a test says otherwise.
struct Machine {
    Machine() {
        fake.window().showStartWindow(kWindowDefinition, noEvents);
        fake.setEnvironment("SystemRoot", "C:\\Windows");
        fake.setEnvironment("SystemDrive", "C:");
        fake.setEnvironment("ProgramFiles", "C:\\Program Files");
        fake.setEnvironment("ProgramData", "C:\\ProgramData");
        runAs(kSystem, "C:\\Windows\\System32\\config\\systemprofile");
        // Several folders keep their variables unexpanded, so the reading code has to expand them:
        // "%SystemDrive%\\Users" must come out as C:\Users. The order of the profiles matters too,
        // since the rows and entries for all users are expected in it.
        ProfileList list{.profilesFolder = "%SystemDrive%\\Users",
                         .publicFolder = "%SystemDrive%\\Users\\Public",
                         .defaultFolder = "%SystemDrive%\\Users\\Default",
                         .programData = "%SystemDrive%\\ProgramData",
                         .profiles = {{kSystem, "%systemroot%\\system32\\config\\systemprofile", true},
                                      {kAlice, "C:\\Users\\alice", true},
                                      {kBob, "%SystemDrive%\\Users\\bob", true},
                                      {kCarol, "C:\\Users\\carol", false}}};
        fake.profiles().setProfileList(list);
        const std::vector<std::pair<std::string, std::string>> people = {
            {kAlice, "PC\\alice"}, {kBob, "PC\\bob"}, {kCarol, "PC\\carol"}};
        for (const auto& [sid, name] : people) fake.profiles().addAccount({sid, name});
        fake.profiles().setDesktopUser(Account{kAlice, "PC\\alice"});
        for (const char* user : {"alice", "bob", "carol", "Public", "Default"})
            fake.makeDirectory("C:\\Users\\" + std::string(user));
        fake.makeDirectory("C:\\Windows\\System32\\config\\systemprofile");
        fake.registry().set(RegistryRoot::Users, kAlice + kShellFolders + "Personal", regText("D:\\Docs", 2));
        // Only TEMP is set for alice. Her TMP is expected to give the same folder, not the
        // profile's default.
        fake.registry().set(RegistryRoot::Users, kAlice + "\\Environment\\TEMP",
                            regText("%USERPROFILE%\\Temp", 2));
    }

    // The process's account and the environment such an account has.
    void runAs(const std::string& sid, const std::string& profile) {
        // Every account other than SYSTEM gets the name PC\admin, even when a test passes kAlice,
        // so tell process accounts apart here by SID and not by name.
        fake.profiles().setProcessAccount({sid, sid == kSystem ? "NT AUTHORITY\\SYSTEM" : "PC\\admin"});
        // Only the variables change. The profile's folder is not created and no profile is listed,
        // so a test that needs either adds it itself.
        fake.setEnvironment("USERPROFILE", profile);
        fake.setEnvironment("APPDATA", profile + "\\AppData\\Roaming");
        fake.setEnvironment("LOCALAPPDATA", profile + "\\AppData\\Local");
        fake.setEnvironment("TEMP", profile + "\\AppData\\Local\\Temp");
        fake.setEnvironment("TMP", profile + "\\AppData\\Local\\Temp");
    }

    // Reads the fakes afresh on every call, so a test can change a profile or a registry value and
    // compare the results from before and after.
    MachineProfiles profiles() {
        return readMachineProfiles(fake.profiles(), fake.registry(), fake.system(), fake.files());
    }
    ProtectedPlaces places() { return protectedPlaces(fake.system(), fake.files(), profiles()); }

    void list(const std::string& text) { fake.writeFile(kListPath, text); }
    void file(const std::string& path) { fake.writeFile(path, "x"); }
    bool exists(const std::string& path) const { return fake.readFile(path).has_value(); }
    void showPage() {
        // The fake's own event goes to noEvents, so PageChanged is delivered by hand. Joining the
        // workers afterwards lets a test read the finished preview from the grid.
        fake.selectPage(page::kCleanup);
        events.deliver(ctl::高级选择夹1, Event::PageChanged);
        fake.joinWorkers();
    }
    // As a user's click: a check box turns over, then the program hears of it.
    void click(ControlId control) {
        fake.controls().userClicked(control);
        events.deliver(control, Event::Click);
        fake.joinWorkers();
    }
    // A row too short to have the column gives an empty string, so the result keeps one item for
    // each grid row and can be compared with a whole expected list.
    std::vector<std::string> column(int c) const {
        std::vector<std::string> out;
        for (const auto& row : fake.control(ctl::高级表格1).grid)
            out.push_back(static_cast<std::size_t>(c) < row.size() ? row[static_cast<std::size_t>(c)] : "");
        return out;
    }

    static inline const std::string kSystem{fake::kSystemSid};
    // The order of these members counts: events is built from fake and state, so both must be
    // declared before it. All of them exist by the time the constructor's body shows the window.
    fake::FakeHost fake;
    NoEvents noEvents;
    ProgramState state;
    BoundEvents events{fake.host(), state};
};

// Searches the whole list, including profiles that are not cleanable, which find() does not return
// for the bad entries below. The reference points into m, so the caller must keep m in a variable.
// A missing SID throws and so fails the test.
const UserPlaces& placesOf(const MachineProfiles& m, const std::string& sid) {
    for (const UserPlaces& p : m.profiles)
        if (p.sid == sid) return p;
    throw std::runtime_error("no profile " + sid);
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// ---- the profile rules

TEST(Profiles, EachUsersPlacesComeFromTheirOwnSettingsElseTheProfileDefaults) {
    Machine m;
    const MachineProfiles machine = m.profiles();
    EXPECT_EQ(machine.profilesFolder, "C:\\Users");
    EXPECT_EQ(machine.programData, "C:\\ProgramData");

    // Loaded hive: the redirected Documents and her own TEMP, expanded against her profile.
    const UserPlaces& alice = placesOf(machine, kAlice);
    EXPECT_TRUE(alice.cleanable);
    EXPECT_EQ(alice.name, "PC\\alice");
    // Her setting is "%USERPROFILE%\Temp". Expanded with the process's environment it would lie in
    // SYSTEM's profile under System32\config, so this value shows that her own folder was used.
    EXPECT_EQ(alice.variable("TEMP"), "C:\\Users\\alice\\Temp");
    EXPECT_EQ(alice.variable("TMP"), "C:\\Users\\alice\\Temp");
    EXPECT_EQ(alice.variable("LOCALAPPDATA"), "C:\\Users\\alice\\AppData\\Local");
    EXPECT_TRUE(contains(alice.userFolders, "D:\\Docs"));
    EXPECT_TRUE(contains(alice.userFolders, "C:\\Users\\alice\\Desktop"));

    // Unloaded hive: the profile's defaults, never the process's (SYSTEM's) environment.
    const UserPlaces& carol = placesOf(machine, kCarol);
    EXPECT_TRUE(carol.cleanable);
    EXPECT_EQ(carol.variable("TEMP"), "C:\\Users\\carol\\AppData\\Local\\Temp");
    EXPECT_EQ(carol.variable("APPDATA"), "C:\\Users\\carol\\AppData\\Roaming");
    EXPECT_TRUE(contains(carol.userFolders, "C:\\Users\\carol\\Documents"));

    // SYSTEM's own profile lies in the Windows folder: never cleaned.
    EXPECT_FALSE(placesOf(machine, Machine::kSystem).cleanable);
}

// Each case adds one bad entry to a fresh machine, then checks that nobody cleans for it and that
// it takes no protection away from the others.
TEST(Profiles, BadEntriesAreNeverCleanedAndNeverProtectLess) {
    struct Case {
        const char* name;
        std::string sid;
        std::string folder;
        bool namesAPlace;  // its folder is a place at all (a drive's root or nothing is not)
    } cases[] = {
        {"DriveRoot", "S-1-5-21-7-7-7-2001", "C:\\", false},
        {"Empty", "S-1-5-21-7-7-7-2002", "", false},
        {"Relative", "S-1-5-21-7-7-7-2003", "Users\\x", false},
        {"UnknownVariable", "S-1-5-21-7-7-7-2004", "%NOPE%\\x", false},
        {"InWindows", "S-1-5-21-7-7-7-2005", "C:\\Windows", true},
        {"InProgramFiles", "S-1-5-21-7-7-7-2006", "C:\\Program Files\\App", true},
        {"PointsNowhere", "S-1-5-21-7-7-7-2007", "C:\\Users\\gone", true},
        {"BackupCopy", "S-1-5-21-7-7-7-1002.bak", "C:\\Users\\bob", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        // Has to be taken before the entry is added, as it is what the later protections are
        // compared with.
        const ProtectedPlaces before = m.places();
        m.fake.profiles().addProfile({c.sid, c.folder, true});
        // Gives the entry a TEMP of its own outside its folder. C:\Temp is among the folders that
        // must stay free below, so the bad entry must not protect it.
        m.fake.registry().set(RegistryRoot::Users, c.sid + "\\Environment\\TEMP", regText("C:\\Temp"));
        const MachineProfiles machine = m.profiles();
        const UserPlaces& bad = placesOf(machine, c.sid);
        EXPECT_FALSE(bad.cleanable);
        // The entry is still in the list, where placesOf() finds it, but a lookup by SID must not
        // offer it as a user to act for.
        EXPECT_EQ(machine.find(c.sid), nullptr);
        // An entry can name a place and still not be cleanable: C:\Users\gone keeps its path,
        // while "%NOPE%\x" and a bare drive root end up with an empty one.
        EXPECT_EQ(!bad.profile.empty(), c.namesAPlace);
        const ProtectedPlaces after = m.places();
        // Everything kept before is kept still; what was free before stays free, except below the entry.
        for (const char* kept : {"C:\\Users\\alice", "C:\\Users\\alice\\Desktop", "D:\\Docs", "C:\\Windows",
                                 "C:\\Users\\carol\\Documents", "C:\\ProgramData\\Xiuling"})
            EXPECT_TRUE(isProtectedFolder(kept, after)) << kept;
        // C:\Windows\Temp is the strict one here: it lies below the folder of the InWindows entry
        // and must be free all the same. Checking before as well shows that the entry is not what
        // decided it.
        for (const char* free : {"C:\\Temp", "C:\\Users\\alice\\Temp", "C:\\Windows\\Temp",
                                 "C:\\Users\\carol\\AppData\\Local\\Temp"}) {
            EXPECT_FALSE(isProtectedFolder(free, before)) << free;
            EXPECT_FALSE(isProtectedFolder(free, after)) << free;
        }
    }
}

TEST(Profiles, AListThatCannotBeReadLeavesTodaysProtectionsAndNoOneToCleanFor) {
    Machine m;
    // The process needs a profile beside the others for this test. With SYSTEM's profile, the
    // parent folder would be System32\config and would say nothing about C:\Users.
    m.runAs(kAdmin, "C:\\Users\\admin");
    m.fake.failCall(fake::HostCall::ProfileList);
    const MachineProfiles machine = m.profiles();
    EXPECT_FALSE(machine.listRead);
    EXPECT_TRUE(machine.profiles.empty());
    // Uses the result of the failed read directly, since m.places() would read the list a second
    // time.
    const ProtectedPlaces places = protectedPlaces(m.fake.system(), m.fake.files(), machine);
    // The process's own profile's folder, as it always was: every profile beside it too.
    EXPECT_TRUE(isProtectedFolder("C:\\Users\\alice\\Desktop", places));
    EXPECT_TRUE(isProtectedFolder("C:\\Users\\admin", places));
    EXPECT_FALSE(isProtectedFolder("C:\\Users\\admin\\AppData\\Local\\Temp", places));
}

// ---- protected places, whoever runs the program

TEST(Profiles, AsSystemEveryProfilesFilesAndSecretsAreKept) {
    Machine m;  // SYSTEM: %USERPROFILE% is in System32\config, whose parent names no profile
    const ProtectedPlaces places = m.places();
    // AppData is not kept as a whole. Below bob's Roaming\Microsoft, Protect is kept and
    // Windows\Recent is free, so a rule that covers all of AppData would break cleaning and one
    // that skips it would expose keys.
    const struct {
        const char* folder;
        bool kept;
    } cases[] = {
        {"C:\\Users\\alice", true},
        {"C:\\Users\\bob\\Desktop", true},
        {"C:\\Users\\carol\\Documents\\2024", true},
        {"D:\\Docs", true},  // alice's Documents, where her settings put it
        {"D:\\Docs\\sub", true},
        {"C:\\Users\\Public\\Documents", true},
        {"C:\\ProgramData\\Xiuling", true},
        {"C:\\Users\\bob\\AppData\\Roaming\\Microsoft\\Protect\\S-1-5-21-7-7-7-1002", true},
        {"C:\\Users\\carol\\AppData\\Local\\Microsoft\\Credentials", true},
        {"C:\\Users\\alice\\AppData\\Roaming\\Microsoft\\SystemCertificates\\My", true},
        {"C:\\Users\\alice\\AppData\\Local\\Microsoft\\Vault", true},
        {"C:\\Users\\alice\\AppData\\Roaming\\Microsoft\\Crypto\\RSA", true},
        {"C:\\Users\\alice\\Temp", false},
        {"C:\\Users\\bob\\AppData\\Local\\Temp", false},
        {"C:\\Users\\bob\\AppData\\Roaming\\Microsoft\\Windows\\Recent", false},
        {"C:\\ProgramData\\Microsoft\\Windows\\WER\\ReportQueue", false},
        {"D:\\Other", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isProtectedFolder(c.folder, places), c.kept) << c.folder;
    // These are kept as files. Login Data is kept in Chrome's Default folder while Cache\f_1 below
    // that same folder can go, so the folder alone cannot give the answer.
    for (const char* file : {"C:\\Users\\bob\\AppData\\Local\\Google\\Chrome\\User Data\\Default\\Login Data",
                             "C:\\Users\\bob\\AppData\\Local\\Microsoft\\Edge\\User Data\\Local State",
                             "C:\\Users\\carol\\AppData\\Roaming\\Mozilla\\Firefox\\Profiles\\x\\logins.json",
                             "C:\\Users\\carol\\AppData\\Roaming\\Mozilla\\Firefox\\Profiles\\x\\key4.db"})
        EXPECT_TRUE(isProtectedFile(file, places)) << file;
    EXPECT_FALSE(isProtectedFile(
        "C:\\Users\\bob\\AppData\\Local\\Google\\Chrome\\User Data\\Default\\Cache\\f_1", places));
}

TEST(Profiles, ListLinesCannotReachTheServiceRecordKeysOrPasswords) {
    Machine m;
    // The process and the desktop's user are both alice here, so the variables in the list lead to
    // her folders whichever of the two is asked.
    m.runAs(kAlice, "C:\\Users\\alice");
    // Each of the four list lines matches exactly one of these files, which is why four rows are
    // expected. D:\Docs counts only because alice's registry setting puts her Documents there.
    const std::vector<std::string> kept = {
        "C:\\ProgramData\\Xiuling\\services.txt",
        "C:\\Users\\alice\\AppData\\Roaming\\Microsoft\\Protect\\master.key",
        "C:\\Users\\alice\\AppData\\Local\\Google\\Chrome\\User Data\\Default\\Login Data",
        "D:\\Docs\\report.doc"};
    for (const std::string& f : kept) m.file(f);
    m.list(
        "%ProgramData%\\Xiuling\\*.*\n%APPDATA%\\Microsoft\\Protect\\*.*\n"
        "%LOCALAPPDATA%\\Google\\Chrome\\User Data\\Default\\*.*\nD:\\Docs\\*.*\n");
    m.click(ctl::按钮2);
    EXPECT_EQ(m.column(1), (std::vector<std::string>(4, "受保护，未清除")));
    // The result text alone would not show that the files survived, so each one is looked up too.
    for (const std::string& f : kept) EXPECT_TRUE(m.exists(f)) << f;
}

// ---- whom the window acts for

TEST(Profiles, TheWindowCleansTheDesktopUsersTempNotTheEnvironments) {
    Machine m;
    m.runAs(kAdmin, "C:\\Users\\admin");  // elevated with an administrator's password
    m.fake.makeDirectory("C:\\Users\\admin");
    m.file("C:\\Users\\alice\\Temp\\a.tmp");
    // This is where the process's own TEMP points. The same list line would remove this file
    // instead if the environment were used to expand it.
    m.file("C:\\Users\\admin\\AppData\\Local\\Temp\\b.tmp");
    m.list("%TEMP%\\*.*\n");

    m.click(ctl::按钮2);

    // When the window acts for one user, a row shows the list line as it was written. Only the run
    // for all users shows each profile's expanded path.
    EXPECT_EQ(m.column(0), std::vector<std::string>{"%TEMP%\\*.*"});
    EXPECT_EQ(m.column(1), std::vector<std::string>{"全部清除"});
    EXPECT_FALSE(m.exists("C:\\Users\\alice\\Temp\\a.tmp"));
    EXPECT_TRUE(m.exists("C:\\Users\\admin\\AppData\\Local\\Temp\\b.tmp"));
}

TEST(Profiles, AllUsersListsPreviewsAndCleansEachProfileOnce) {
    Machine m;
    m.file("C:\\Users\\alice\\Temp\\a.tmp");
    m.file("C:\\Users\\bob\\AppData\\Local\\Temp\\b1.tmp");
    m.file("C:\\Users\\bob\\AppData\\Local\\Temp\\b2.tmp");
    m.file("C:\\Users\\carol\\AppData\\Local\\Temp\\c.tmp");
    m.file("C:\\Windows\\Temp\\w.tmp");
    // SYSTEM's profile is listed but not cleanable, so this file must appear in no count and must
    // outlast the cleaning.
    m.file("C:\\Windows\\System32\\config\\systemprofile\\AppData\\Local\\Temp\\s.tmp");
    m.list("%TEMP%\\*.*\n%SystemRoot%\\Temp\\*.*\n");
    m.showPage();
    EXPECT_FALSE(m.fake.control(ctl::选择框_所有用户).checked);
    // Unchecked, SYSTEM with alice at the screen: alice's.
    EXPECT_EQ(m.column(2), (std::vector<std::string>{"1个文件，1 B", "1个文件，1 B"}));

    m.click(ctl::选择框_所有用户);  // checked: the preview counts again

    // The %TEMP% line becomes one row for each cleanable profile, in the order of the profile
    // list. The %SystemRoot% line depends on no user, so it stays a single row with its text
    // unchanged.
    const std::vector<std::string> rows = {
        "C:\\Users\\alice\\Temp\\*.*", "C:\\Users\\bob\\AppData\\Local\\Temp\\*.*",
        "C:\\Users\\carol\\AppData\\Local\\Temp\\*.*", "%SystemRoot%\\Temp\\*.*"};
    EXPECT_EQ(m.column(0), rows);
    EXPECT_EQ(m.column(2),
              (std::vector<std::string>{"1个文件，1 B", "2个文件，2 B", "1个文件，1 B", "1个文件，1 B"}));
    // Each file holds the single byte "x", so 1 + 2 + 1 + 1 files give 5 files and 5 B.
    EXPECT_EQ(m.fake.control(ctl::标签_清理合计).caption, "可释放 5 B（5个文件）");
    {
        // The row profiles are read under the cleanup's lock. The block gives it back before the
        // next click(), which waits for the workers to end.
        std::lock_guard done(m.state.cleanup.worker);
        // Stops the test here if rows are missing, because the next lines index up to row 3.
        ASSERT_EQ(m.state.cleanup.rowProfiles.size(), 4u);
        EXPECT_EQ(m.state.cleanup.rowProfiles[1], (RowProfile{kBob, "PC\\bob", "C:\\Users\\bob"}));
        // The row of the shared Windows folder belongs to no one, so its profile is the empty
        // default.
        EXPECT_EQ(m.state.cleanup.rowProfiles[3], RowProfile{});
    }

    m.click(ctl::按钮2);

    EXPECT_EQ(m.column(0), rows);
    EXPECT_EQ(m.column(1), std::vector<std::string>(4, "全部清除"));
    // Checks one file from each row. Bob's second file stands for his row, so a cleaning that
    // stopped after his first match would be noticed.
    for (const char* gone : {"C:\\Users\\alice\\Temp\\a.tmp", "C:\\Users\\bob\\AppData\\Local\\Temp\\b2.tmp",
                             "C:\\Users\\carol\\AppData\\Local\\Temp\\c.tmp", "C:\\Windows\\Temp\\w.tmp"})
        EXPECT_FALSE(m.exists(gone)) << gone;
    EXPECT_TRUE(m.exists("C:\\Windows\\System32\\config\\systemprofile\\AppData\\Local\\Temp\\s.tmp"));
}

TEST(Profiles, ThePerUserLinesOfNobodyNameNothing) {
    Machine m;
    // Sets the account without runAs(), so the environment is still SYSTEM's and its TEMP holds
    // s.tmp. The row must report that no file was found, which shows that the environment is no
    // fallback when nobody has a usable profile.
    m.fake.profiles().setProcessAccount({"S-1-5-21-7-7-7-3000", "PC\\nobody"});  // no profile listed
    m.fake.profiles().setDesktopUser(std::nullopt);
    m.file("C:\\Windows\\System32\\config\\systemprofile\\AppData\\Local\\Temp\\s.tmp");
    m.list("%TEMP%\\*.*\n");
    m.click(ctl::按钮2);
    EXPECT_EQ(m.column(1), std::vector<std::string>{"找不到文件"});
}

TEST(Profiles, TheIconRepairChangesTheDesktopUsersOwnSetting) {
    Machine m;
    m.runAs(kAdmin, "C:\\Users\\admin");
    const std::string aliceSetting = kAlice + "\\" + std::string(kShellIconSizePath);
    m.fake.registry().set(RegistryRoot::Users, aliceSetting, regText("48"));
    // A different value for the process's own user. Had the repair started from it, the writes
    // below would not be 49 and 48.
    m.fake.registry().set(RegistryRoot::CurrentUser, kShellIconSizePath, regText("32"));

    m.click(ctl::按钮3);

    // The repair writes the size plus one and then the old size: 48 gives 49, then 48 again. The
    // values that set() put in beforehand are not in this record, so the list holds the repair's
    // writes alone.
    EXPECT_EQ(m.fake.registry().valueWrites(), (std::vector<RegistryValue>{regText("49"), regText("48")}));
    EXPECT_EQ(m.fake.registry().value(RegistryRoot::Users, aliceSetting), regText("48"));
    EXPECT_EQ(m.fake.broadcasts().size(), 2u);
    ASSERT_EQ(m.fake.messageBoxes().size(), 1u);
    EXPECT_EQ(m.fake.messageBoxes()[0].text, kRepairDone);
}

TEST(Profiles, TheIconRepairOfNobodyChangesNothing) {
    Machine m;
    // The process still has an account, SYSTEM, but the repair must not turn to it when no one is
    // at the desktop.
    m.fake.profiles().setDesktopUser(std::nullopt);  // SYSTEM in session 0

    m.click(ctl::按钮3);

    EXPECT_TRUE(m.fake.registry().valueWrites().empty());
    EXPECT_TRUE(m.fake.broadcasts().empty());
    ASSERT_EQ(m.fake.messageBoxes().size(), 1u);
    EXPECT_EQ(m.fake.messageBoxes()[0].text, kNoSignedInUser);
}

// ---- whom the console acts for

struct Console {
    // Runs console commands against the same fake machine as the window tests. Files and registry
    // values last from one run() to the next, so a test can issue several commands and check what
    // each one changed.
    Machine m;
    console::ConsoleModel model{kWindowDefinition};

    console::Outcome run(const console::Command& command) {
        console::WaitingThreads threads(m.fake.threads());
        fake::FakeHost& f = m.fake;
        // The values are matched to the members of Host by position, so a change in their order
        // there must be made here too. The console model fills the first three places, and the
        // waiting threads stand in for the fake's own.
        Host h{model,
               model,
               model,
               f.files(),
               f.database(),
               f.registry(),
               f.processes(),
               f.system(),
               f.automation(),
               f.wmi(),
               f.internet(),
               threads,
               f.serviceManager(),
               f.profiles()};
        // New for every run, so a command starts without rows or flags from the one before.
        ProgramState state;
        console::Session session{h, model, threads, state};
        // Any verb other than Clean goes to the icon repair, so a test for a further verb needs a
        // branch of its own here.
        console::Outcome outcome = command.verb == console::Verb::Clean
                                       ? console::runClean(session, command)
                                       : console::runIconRepair(session, command);
        // Must come before the return: the host, the state and the session are locals, and a
        // worker still running would be left with references to destroyed objects.
        threads.waitForWorkers();
        return outcome;
    }
};

TEST(ProfilesConsole, AsSystemWithNobodySignedInItCleansForEveryProfile) {
    Console c;
    c.m.fake.profiles().setDesktopUser(std::nullopt);
    c.m.file("C:\\Users\\bob\\AppData\\Local\\Temp\\b.tmp");
    c.m.file("C:\\Users\\carol\\AppData\\Local\\Temp\\c.tmp");
    c.m.list("%TEMP%\\*.*\n");

    const console::Outcome out = c.run({.verb = console::Verb::Clean});

    const console::Json& entries = out.result["entries"];
    // One list line for three cleanable profiles gives three entries. Alice has no file in this
    // test but still gets hers, which puts bob at index 1 and carol at 2.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1]["path"].text(), "C:\\Users\\bob\\AppData\\Local\\Temp\\*.*");
    EXPECT_EQ(entries[1]["profile"]["sid"].text(), kBob);
    EXPECT_EQ(entries[1]["profile"]["name"].text(), "PC\\bob");
    EXPECT_EQ(entries[2]["profile"]["folder"].text(), "C:\\Users\\carol");
    EXPECT_FALSE(c.m.exists("C:\\Users\\bob\\AppData\\Local\\Temp\\b.tmp"));
    EXPECT_FALSE(c.m.exists("C:\\Users\\carol\\AppData\\Local\\Temp\\c.tmp"));
}

TEST(ProfilesConsole, UserNamesWhoseFilesAndSettingAndAnUnknownOneRunsNothing) {
    Console c;
    c.m.file("C:\\Users\\alice\\Temp\\a.tmp");
    c.m.file("C:\\Users\\bob\\AppData\\Local\\Temp\\b.tmp");
    c.m.list("%TEMP%\\*.*\n%SystemRoot%\\Temp\\*.*\n");

    // The bare name "bob" has to match the account PC\bob. Alice is at the desktop, so her file
    // staying shows that the named user replaces the default one.
    const console::Outcome out = c.run({.verb = console::Verb::Clean, .user = "bob"});
    EXPECT_EQ(out.result["entries"][0]["path"].text(), "%TEMP%\\*.*");
    EXPECT_EQ(out.result["entries"][0]["profile"]["sid"].text(), kBob);
    // The second line names a folder of the machine, not of a user, so its entry carries no
    // profile even when a user was given.
    EXPECT_TRUE(out.result["entries"][1]["profile"].isNull());
    EXPECT_FALSE(c.m.exists("C:\\Users\\bob\\AppData\\Local\\Temp\\b.tmp"));
    EXPECT_TRUE(c.m.exists("C:\\Users\\alice\\Temp\\a.tmp"));

    // The same user can also be given by SID.
    const console::Outcome icons = c.run({.verb = console::Verb::IconsRepair, .user = kBob});
    EXPECT_EQ(icons.exitCode, console::kExitDone);
    // Nothing set this value for bob earlier, so its presence shows that the repair wrote to his
    // settings.
    EXPECT_TRUE(
        c.m.fake.registry().value(RegistryRoot::Users, kBob + "\\" + std::string(kShellIconSizePath)));

    // Alice's file still exists at this point and %TEMP% is still in the list, so falling back to
    // the desktop's user for an unknown name would delete it.
    const console::Outcome unknown = c.run({.verb = console::Verb::Clean, .user = "mallory"});
    EXPECT_EQ(unknown.exitCode, console::kExitCannotRun);
    EXPECT_TRUE(c.m.exists("C:\\Users\\alice\\Temp\\a.tmp"));
}

TEST(ProfilesConsole, IconsRepairWithNobodyToActForExitsFourAndChangesNothing) {
    Console c;
    // With no user given and nobody at the desktop, cleaning covers every profile, but the icon
    // repair refuses to run.
    c.m.fake.profiles().setDesktopUser(std::nullopt);

    const console::Outcome out = c.run({.verb = console::Verb::IconsRepair});

    EXPECT_EQ(out.exitCode, console::kExitCannotRun);
    EXPECT_FALSE(out.result["repaired"].boolean());
    // The console prints the same text that the window shows in its message box.
    EXPECT_EQ(out.lines, std::vector<std::string>{std::string(kNoSignedInUser)});
    EXPECT_TRUE(c.m.fake.registry().valueWrites().empty());
    EXPECT_TRUE(c.m.fake.broadcasts().empty());
}

}  // namespace
}  // namespace xl
