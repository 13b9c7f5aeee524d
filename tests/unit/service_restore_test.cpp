#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "host/fake/fake_host.h"
#include "host/fake/files.h"
#include "host/fake/service_manager.h"
#include "services/service_record.h"
#include "window/bindings.h"
#include "window/definition.h"

namespace xl {

void PrintTo(const RecordedService& s, std::ostream* out) {
    *out << s.keyName << " start " << static_cast<int>(s.state.startType)
         << (s.state.delayed ? " delayed" : "") << (s.state.running ? " running " : " stopped ")
         << s.recordedAt;
}

namespace {

using fake::ServiceCall;
using fake::ServiceCallKind;

constexpr std::string_view kRecord = "C:\\ProgramData\\Xiuling\\services.txt";
constexpr std::string_view kNow = "2026-12-13T04:05:06Z";

// A machine with a few of the program's services, each in a state the optimisation changes; the other 75
// do not exist here.
struct Machine {
    fake::FakeHost fake;
    fake::FakeServiceManager& services = fake.serviceManager();
    ProgramState state;
    BoundEvents events{fake.host(), state};

    Machine() {
        services.addService("Alerter", {StartType::Manual, false, true});      // disabled and stopped
        services.addService("W32Time", {StartType::Automatic, true, true});    // disabled and stopped
        services.addService("Netman", {StartType::Disabled, false, false});    // manual and started
        services.addService("RasAuto", {StartType::Automatic, false, false});  // manual, stop sent
        services.addService("Spooler", {StartType::Manual, false, true});      // automatic
        fake.system().setUtcTimestamp(kNow);
    }
    void open() { fake.window().showStartWindow(kWindowDefinition, events); }
    std::vector<RecordedService> record() const {
        const std::optional<std::string> text = fake.readFile(kRecord);
        if (!text) return {};
        ParsedRecord parsed = parseRecord(*text);
        EXPECT_EQ(parsed.problem, "");
        return parsed.services;
    }
    std::vector<std::string> rows() const { return fake.control(ctl::列表框1).lines; }
    bool restoreEnabled() const { return !fake.control(ctl::按钮_恢复).disabled; }
};

const std::vector<RecordedService> kBefore = {
    {"Alerter", {StartType::Manual, false, true}, std::string(kNow)},
    {"W32Time", {StartType::Automatic, true, true}, std::string(kNow)},
    {"Netman", {StartType::Disabled, false, false}, std::string(kNow)},
    {"RasAuto", {StartType::Automatic, false, false}, std::string(kNow)},
    {"Spooler", {StartType::Manual, false, true}, std::string(kNow)},
};

TEST(ServiceRecordFile, HoldsEveryExistingServiceAsItWasBeforeTheFirstChange) {
    Machine m;
    m.open();
    EXPECT_FALSE(m.restoreEnabled()) << "nothing to restore yet";
    std::vector<RecordedService> atFirstChange;
    m.services.answer([&](const ServiceCall& c) {
        if (c.kind != ServiceCallKind::Query && atFirstChange.empty()) atFirstChange = m.record();
        return 0u;
    });
    m.fake.click("按钮1");

    EXPECT_EQ(atFirstChange, kBefore) << "written, in run order, before anything changed";
    EXPECT_EQ(m.record(), kBefore);
    EXPECT_TRUE(m.restoreEnabled());
    EXPECT_EQ(m.services.service("W32Time"), (ServiceState{StartType::Disabled, false, false}));
}

TEST(ServiceRecordFile, KeepsTheEarliestStateThroughASecondRunAndAddsNewcomers) {
    Machine m;
    m.open();
    m.fake.click("按钮1");
    m.services.addService("VSS", {StartType::Manual, false, true});  // installed since
    m.fake.system().setUtcTimestamp("2026-12-14T00:00:00Z");
    m.fake.click("按钮1");

    std::vector<RecordedService> want = kBefore;
    want.push_back({"VSS", {StartType::Manual, false, true}, "2026-12-14T00:00:00Z"});
    EXPECT_EQ(m.record(), want);
}

TEST(ServiceRecordFile, AServiceWhoseStateCannotBeReadIsNeitherRecordedNorChanged) {
    Machine m;
    m.open();
    m.services.answer([](const ServiceCall& c) -> std::uint32_t {
        return c.kind == ServiceCallKind::Query && c.key == "W32Time" ? 5 : 0;
    });
    m.fake.click("按钮1");

    for (const ServiceCall& c : m.services.changes()) EXPECT_NE(c.key, "W32Time");
    EXPECT_EQ(m.services.service("W32Time"), (ServiceState{StartType::Automatic, true, true}));
    EXPECT_EQ(m.record().size(), kBefore.size() - 1);
    EXPECT_EQ(m.fake.messageBoxes().back().text, "清理完毕！请稍后重启您的计算机\n其中2项操作失败。");
}

struct BlockedCase {
    std::string_view name;
    std::function<void(fake::FakeHost&)> arrange;
    std::string_view saysWhat;  // part of the box's text
};

const BlockedCase kBlocked[] = {
    {"RecordCannotBeWritten", [](fake::FakeHost& f) { f.failCall(fake::HostCall::ReplaceFile); },
     "无法写入服务设置记录"},
    {"FolderCannotBeMade", [](fake::FakeHost& f) { f.failCall(fake::HostCall::MachineDataFolder); },
     "文件夹"},
};

class OptimiseBlocked : public testing::TestWithParam<BlockedCase> {};

TEST_P(OptimiseBlocked, ChangesNothingAndSaysWhyAndWhere) {
    Machine m;
    m.open();
    GetParam().arrange(m.fake);
    m.fake.click("按钮1");

    EXPECT_TRUE(m.services.changes().empty());
    EXPECT_TRUE(m.rows().empty());
    const auto boxes = m.fake.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(GetParam().saysWhat), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("C:\\ProgramData\\Xiuling"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].title, std::optional<std::string>("错误："));
    EXPECT_FALSE(m.state.optimiseRunning);
}

INSTANTIATE_TEST_SUITE_P(Cases, OptimiseBlocked, testing::ValuesIn(kBlocked),
                         [](const auto& info) { return std::string(info.param.name); });

struct DamagedCase {
    std::string_view name;
    std::string_view content;
    bool unreadable;
    std::string_view problem;
};

const DamagedCase kDamaged[] = {
    {"CutShort", "Alerter\tdemand\tno\trunning\t2026-12-13T04:05:06Z\nW32Time\tau", false, "第2行"},
    {"NotARecord", "MZ\x90\x00\x03", false, "第1行"},
    {"Unreadable", "Alerter\tdemand\tno\trunning\t2026-12-13T04:05:06Z\n", true, "无法读取"},
    {"Empty", "", false, "文件是空的"},
    // A NUL must not end the box's text: the advice after it has to show.
    {"HoldsANul", std::string_view("Alerter\tdemand\tno\0\trunning\t2026-12-13T04:05:06Z\n", 48), false,
     "第1行：无法识别“Alerter\tdemand\tno\\x00\trunning\t2026-12-13T04:05:06Z”\n为免丢失其中记下的原来设置"},
    {"OddServiceName", "Alerter;rd /s\x01\tdemand\tno\trunning\t2026-12-13T04:05:06Z\n", false,
     "“Alerter;rd /s\\x01”不是本程序优化的服务"},
};

class DamagedRecordFile : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedRecordFile, BlocksBothRunsWithABoxAndIsNeverOverwrittenNorApplied) {
    Machine m;
    const std::string content(GetParam().content);
    m.fake.writeFile(kRecord, content);
    if (GetParam().unreadable)
        m.fake.failCall(fake::HostCall::ReadAll, [](std::string_view p) { return p == kRecord; });
    m.open();
    EXPECT_TRUE(m.restoreEnabled()) << "a click must be able to say what is wrong";

    for (std::string_view button : {"按钮1", "按钮_恢复"}) {
        SCOPED_TRACE(button);
        m.fake.click(button);
        EXPECT_TRUE(m.services.changes().empty());
        EXPECT_TRUE(m.rows().empty());
        const auto boxes = m.fake.messageBoxes();
        ASSERT_FALSE(boxes.empty());
        EXPECT_NE(boxes.back().text.find(kRecord), std::string::npos) << boxes.back().text;
        EXPECT_NE(boxes.back().text.find(GetParam().problem), std::string::npos) << boxes.back().text;
        EXPECT_EQ(m.fake.readFile(kRecord), content);
    }
    EXPECT_EQ(m.fake.messageBoxes().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedRecordFile, testing::ValuesIn(kDamaged),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceRestore, PutsBackStartTypesAndStartsOnlyWhatRanBeforeAndIsStoppedNow) {
    Machine m;
    m.open();
    m.fake.click("按钮1");
    m.services.addService("Alerter", {StartType::Disabled, false, true});  // refused the stop: still runs
    const std::size_t before = m.services.changes().size();

    m.fake.click("按钮_恢复");

    // The start types go back in the record's order; a start, asked beside them, after its own service's.
    std::vector<std::string> sets, starts;
    const std::vector<ServiceCall> calls = m.services.changes();
    for (std::size_t i = before; i < calls.size(); ++i) {
        const ServiceCall& c = calls[i];
        if (c.kind == ServiceCallKind::Start) {
            starts.push_back(c.key);
            EXPECT_NE(std::ranges::find(sets, "set " + c.key + " 2 delayed"), sets.end()) << c.key;
        } else {
            sets.push_back("set " + c.key + " " + std::to_string(static_cast<int>(c.type)) +
                           (c.delayed ? " delayed" : ""));
        }
    }
    // Alerter and Spooler run already; Netman and RasAuto did not run before; no stop is ever sent.
    EXPECT_EQ(sets, (std::vector<std::string>{"set Alerter 3", "set W32Time 2 delayed", "set Netman 4",
                                              "set RasAuto 2", "set Spooler 3"}));
    EXPECT_EQ(starts, (std::vector<std::string>{"W32Time"}));
    for (const RecordedService& r : kBefore) {
        ServiceState want = r.state;
        if (r.keyName == "Netman")
            want.running = true;  // started by the optimisation; the restore stops nothing
        EXPECT_EQ(m.services.service(r.keyName), want) << r.keyName;
    }
    const std::vector<std::string> rows = m.rows();
    EXPECT_EQ(
        std::vector<std::string>(rows.end() - 5, rows.end()),
        (std::vector<std::string>{"正在恢复Alerter", "正在恢复Windows Time", "正在恢复Network Connections",
                                  "正在恢复Remote Access Auto Connection Manager", "正在恢复Print Spooler"}));
    const auto boxes = m.fake.messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "恢复完毕！请稍后重启您的计算机");
    EXPECT_EQ(boxes[1].style, 0u);
    EXPECT_FALSE(m.fake.readFile(kRecord).has_value()) << "an empty record is deleted";
    EXPECT_FALSE(m.restoreEnabled());
    EXPECT_EQ(m.services.connections(), 2);
}

TEST(ServiceRestore, FailedServicesStayInTheRecordAndALaterClickRetriesOnlyThem) {
    Machine m;
    m.open();
    m.fake.click("按钮1");
    m.services.answer([](const ServiceCall& c) -> std::uint32_t {
        if (c.key == "W32Time" && c.kind == ServiceCallKind::SetStartType) return 5;
        if (c.key == "Alerter" && c.kind == ServiceCallKind::Start) return 1053;
        return 0;
    });
    m.fake.click("按钮_恢复");

    EXPECT_EQ(m.fake.messageBoxes().back().text,
              "恢复完毕！请稍后重启您的计算机\n其中2项操作失败。\n未能恢复：Alerter（Alerter），错误 1053\n"
              "未能恢复：Windows Time（W32Time），错误 5");
    EXPECT_EQ(m.record(), (std::vector<RecordedService>{kBefore[0], kBefore[1]}));
    EXPECT_TRUE(m.restoreEnabled());

    m.services.answer({});
    const std::size_t rowsBefore = m.rows().size();
    m.fake.click("按钮_恢复");
    const std::vector<std::string> rows = m.rows();
    EXPECT_EQ(std::vector<std::string>(rows.begin() + static_cast<std::ptrdiff_t>(rowsBefore), rows.end()),
              (std::vector<std::string>{"正在恢复Alerter", "正在恢复Windows Time"}));
    EXPECT_EQ(m.fake.messageBoxes().back().text, "恢复完毕！请稍后重启您的计算机");
    EXPECT_FALSE(m.fake.readFile(kRecord).has_value());
    EXPECT_EQ(m.services.service("W32Time"), kBefore[1].state);
}

TEST(ServiceRestore, AServiceRemovedSinceLeavesTheRecordWithoutCountingAsFailed) {
    Machine m;
    m.open();
    m.fake.click("按钮1");
    fake::FakeServiceManager& s = m.services;
    s.answer([](const ServiceCall& c) -> std::uint32_t { return c.key == "RasAuto" ? 1060 : 0; });
    m.fake.click("按钮_恢复");
    EXPECT_EQ(m.fake.messageBoxes().back().text, "恢复完毕！请稍后重启您的计算机");
    EXPECT_FALSE(m.fake.readFile(kRecord).has_value());
}

TEST(ServiceRestore, ClosingTheWindowMidRunKeepsTheServicesNotYetReached) {
    Machine m;
    m.open();
    m.fake.click("按钮1");
    const std::size_t boxes = m.fake.messageBoxes().size();
    m.services.answer([&](const ServiceCall& c) {
        if (c.kind == ServiceCallKind::SetStartType && c.key == "W32Time") m.fake.close();
        return 0u;
    });
    m.fake.click("按钮_恢复");

    EXPECT_EQ(m.record(), (std::vector<RecordedService>{kBefore[2], kBefore[3], kBefore[4]}));
    EXPECT_EQ(m.fake.messageBoxes().size(), boxes) << "no message once the window is closing";
    EXPECT_FALSE(m.state.restoreRunning);
}

TEST(ServiceRestore, ARecordMovedAwayMeanwhileTurnsTheButtonOffQuietly) {
    Machine m;
    m.open();
    m.fake.click("按钮1");
    ASSERT_TRUE(m.restoreEnabled());
    m.fake.files().deleteFile(kRecord);
    const std::size_t changes = m.services.changes().size();
    m.fake.click("按钮_恢复");
    EXPECT_EQ(m.services.changes().size(), changes);
    EXPECT_FALSE(m.restoreEnabled());
    EXPECT_EQ(m.fake.messageBoxes().size(), 1u);
}

TEST(ServiceRestore, AServiceAlreadyAsRecordedLeavesTheRecordEvenWhereChangesAreRefused) {
    Machine m;
    m.open();
    m.fake.click("按钮1");
    // Put back by other means, all but W32Time; and every change refused, as today's Windows does for some.
    m.services.addService("Alerter", kBefore[0].state);
    m.services.addService("Netman", {StartType::Disabled, false, true});  // runs: the restore stops nothing
    m.services.addService("RasAuto", kBefore[3].state);
    m.services.addService("Spooler", kBefore[4].state);
    for (const RecordedService& r : kBefore) m.services.refuseChanges(r.keyName);
    const std::size_t changes = m.services.changes().size();

    m.fake.click("按钮_恢复");

    const std::vector<ServiceCall> calls = m.services.changes();
    ASSERT_EQ(calls.size(), changes + 1) << "only what differs is asked";
    EXPECT_EQ(calls.back().key, "W32Time");
    EXPECT_EQ(m.rows().size(), 130u + 5) << "a row for every recorded service";
    EXPECT_EQ(m.record(), (std::vector<RecordedService>{kBefore[1]}));
    EXPECT_EQ(m.fake.messageBoxes().back().text,
              "恢复完毕！请稍后重启您的计算机\n其中1项操作失败。\n未能恢复：Windows Time（W32Time），错误 5");

    // Once it is as recorded too, the record is gone without a change asked.
    m.services.addService("W32Time", kBefore[1].state);
    m.fake.click("按钮_恢复");
    EXPECT_EQ(m.services.changes().size(), changes + 1);
    EXPECT_FALSE(m.fake.readFile(kRecord).has_value());
    EXPECT_EQ(m.fake.messageBoxes().back().text, "恢复完毕！请稍后重启您的计算机");
    EXPECT_FALSE(m.restoreEnabled());
}

TEST(ServiceRestore, AnotherRunOnTheMachineStopsItBeforeAnythingIsRead) {
    Machine m;
    m.open();
    m.fake.click("按钮1");
    const std::optional<std::string> record = m.fake.readFile(kRecord);
    const std::size_t changes = m.services.changes().size(), rows = m.rows().size();
    m.services.holdLockElsewhere(true);
    m.fake.click("按钮_恢复");

    EXPECT_EQ(m.services.changes().size(), changes);
    EXPECT_EQ(m.rows().size(), rows);
    EXPECT_EQ(m.fake.readFile(kRecord), record);
    EXPECT_NE(m.fake.messageBoxes().back().text.find("另一个服务优化或恢复正在进行"), std::string::npos);
    EXPECT_FALSE(m.state.restoreRunning);
}

// ---- whose folder, whose file

constexpr std::string_view kFolder = "C:\\ProgramData\\Xiuling";
constexpr std::uint32_t kFullControl = 0x1F01FF, kModify = 0x1301BF;
constexpr std::string_view kUserSid = "S-1-5-21-1004336348-1177238915-682003330-1001";

std::function<void(fake::FakeHost&)> secure(std::string_view path,
                                            std::function<void(PlaceSecurity&)> change) {
    return [path, change](fake::FakeHost& f) {
        PlaceSecurity place = fake::FakeFiles::administratorsOwn();
        change(place);
        f.files().setSecurity(path, place);
    };
}

void ownedByTheUser(PlaceSecurity& p) {
    p.ownerSid = kUserSid;
    p.owner = "PC\\alice";
}

void link(fake::FakeHost& f, std::string_view at, std::string_view to, bool folder) {
    namespace fs = std::filesystem;
    const fs::path target = f.files().localPath(to), place = f.files().localPath(at);
    if (folder) {
        fs::rename(place, target);
        fs::create_directory_symlink(target, place);
    } else {
        fs::rename(place, target);
        fs::create_symlink(target, place);
    }
}

struct TrustCase {
    std::string_view name;
    std::function<void(fake::FakeHost&)> arrange;  // after a good record was written in the program's folder
    std::string_view place;                        // the folder or file the box names
    std::string_view why;                          // part of the box's text
};

const TrustCase kUntrusted[] = {
    {"FolderMadeFirstByTheRunningUser", secure(kFolder, ownedByTheUser), kFolder, "它的所有者是“PC\\alice”"},
    {"FolderLetsUsersWrite",
     secure(kFolder,
            [](PlaceSecurity& p) {
                p.access.push_back({"S-1-5-32-545", "BUILTIN\\Users", kModify});
            }),
     kFolder, "允许“BUILTIN\\Users”更改它"},
    {"FolderLetsUsersWriteWhatIsMadeInside",
     secure(kFolder,
            [](PlaceSecurity& p) {
                p.access.push_back({"S-1-5-11", "NT AUTHORITY\\Authenticated Users", 0x40000000, true, true});
            }),
     kFolder, "更改其中新建的文件"},
    {"FolderWithoutAccessList", secure(kFolder, [](PlaceSecurity& p) { p.hasAccessList = false; }), kFolder,
     "任何人"},
    {"FolderIsALink", [](fake::FakeHost& f) { link(f, kFolder, "C:\\Elsewhere", true); }, kFolder, "链接"},
    {"FolderAccessListUnreadable",
     [](fake::FakeHost& f) {
         f.failCall(fake::HostCall::Security, [](std::string_view p) { return p == kFolder; });
     },
     kFolder, "无法读取它的所有者和访问权限（错误 5）"},
    {"RecordOwnedByTheRunningUser", secure(kRecord, ownedByTheUser), kRecord, "“PC\\alice”"},
    {"RecordLetsEveryoneAppend",
     secure(kRecord,
            [](PlaceSecurity& p) {
                p.access.push_back({"S-1-1-0", "Everyone", 0x4});
            }),
     kRecord, "“Everyone”"},
    {"RecordIsALink", [](fake::FakeHost& f) { link(f, kRecord, "C:\\elsewhere.txt", false); }, kRecord,
     "链接"},
    {"RecordIsReadOnly", [](fake::FakeHost& f) { f.files().setAttributes(kRecord, 1); }, kRecord, "只读"},
    {"RecordLargerThanAnyRecordOfTheProgram",
     [](fake::FakeHost& f) { std::filesystem::resize_file(f.files().localPath(kRecord), (1u << 20) + 1); },
     kRecord, "它有1048577字节"},
    {"RecordAccessListUnreadable",
     [](fake::FakeHost& f) {
         f.failCall(fake::HostCall::Security, [](std::string_view p) { return p == kRecord; });
     },
     kRecord, "无法读取它的所有者和访问权限"},
};

class UntrustedRecord : public testing::TestWithParam<TrustCase> {};

TEST_P(UntrustedRecord, NeitherRunReadsNorWritesItAndTheBoxSaysWhereWhyAndWhatToDo) {
    Machine m;
    m.open();
    m.fake.click("按钮1");
    const std::size_t changes = m.services.changes().size(), rows = m.rows().size();
    GetParam().arrange(m.fake);
    const std::optional<std::string> record = m.fake.readFile(kRecord);

    for (std::string_view button : {"按钮1", "按钮_恢复"}) {
        SCOPED_TRACE(button);
        m.fake.click(button);
        EXPECT_EQ(m.services.changes().size(), changes);
        EXPECT_EQ(m.rows().size(), rows);
        const std::string text = m.fake.messageBoxes().back().text;
        EXPECT_NE(text.find(std::string(GetParam().place) + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find(GetParam().why), std::string::npos) << text;
        EXPECT_NE(text.find("后再试"), std::string::npos) << "what to do: " << text;
        EXPECT_NE(text.find("没有更改任何服务"), std::string::npos) << text;
        EXPECT_EQ(m.fake.messageBoxes().back().title, std::optional<std::string>("错误："));
        EXPECT_EQ(m.fake.readFile(kRecord), record) << "nothing lost";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UntrustedRecord, testing::ValuesIn(kUntrusted),
                         [](const auto& info) { return std::string(info.param.name); });

const TrustCase kTrusted[] = {
    {"TheProgramsOwnFolder", [](fake::FakeHost&) {}},
    {"CreatorOwnerMayChangeWhatIsMadeInside",
     secure(kFolder,
            [](PlaceSecurity& p) {
                p.access.push_back({"S-1-3-0", "CREATOR OWNER", 0x10000000, true, true});
            })},
    {"SystemOwnsItAndTrustedInstallerMayChangeIt",
     secure(kRecord,
            [](PlaceSecurity& p) {
                p.ownerSid = "S-1-5-18";
                p.access.push_back({"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                                    "NT SERVICE\\TrustedInstaller", kFullControl});
            })},
    {"UsersDeniedWriting", secure(kFolder,
                                  [](PlaceSecurity& p) {
                                      p.access.push_back({"S-1-5-32-545", "BUILTIN\\Users", kModify, false});
                                  })},
    // Wine keeps no owner or access list: everything there is the running user's.
    {"AFileSystemThatKeepsNoOwner", secure(kFolder,
                                           [](PlaceSecurity& p) {
                                               ownedByTheUser(p);
                                               p.kept = false;
                                           })},
};

class TrustedRecord : public testing::TestWithParam<TrustCase> {};

TEST_P(TrustedRecord, IsRestoredFrom) {
    Machine m;
    m.open();
    m.fake.click("按钮1");
    GetParam().arrange(m.fake);
    m.fake.click("按钮_恢复");
    EXPECT_EQ(m.fake.messageBoxes().back().text, "恢复完毕！请稍后重启您的计算机");
    EXPECT_FALSE(m.fake.readFile(kRecord).has_value());
    EXPECT_EQ(m.services.service("W32Time"), kBefore[1].state);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrustedRecord, testing::ValuesIn(kTrusted),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceRestore, TheButtonIsOnAtStartExactlyWhenARecordExists) {
    Machine m;
    m.fake.writeFile(kRecord, "# nothing restored yet\nVSS\tauto\tno\trunning\t2026-12-13T04:05:06Z\n");
    m.open();
    EXPECT_TRUE(m.restoreEnabled());
}

}  // namespace
}  // namespace xl
