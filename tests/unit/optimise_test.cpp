#include <gtest/gtest.h>

#include <set>

#include "host/fake/fake_host.h"
#include "services/optimise.h"
#include "window/bindings.h"
#include "window/definition.h"

namespace xl {
namespace {

struct Service {
    std::string_view key;
    std::string_view display;
};

// The three tiers as the user-visible behaviour needs them, written out independently of services/tables.cpp.
const Service kDisable[] = {
    {"Alerter", "Alerter"},
    {"ClipSrv", "ClipBook"},
    {"TrkWks", "Distributed Link Tracking Client"},
    {"MSDTC", "Distributed Transaction Coordinator"},
    {"ERSvc", "Error Reporting Service"},
    {"FastUserSwitchingCompatibility", "Fast User Switching Compatibility"},
    {"helpsvc", "Help and Support"},
    {"HidServ", "Human Interface Device Access"},
    {"ImapiService", "IMAPI CD-Burning COM Service"},
    {"CiSvc", "Indexing Service"},
    {"Messenger", "Messenger"},
    {"SwPrv", "MS Software Shadow Copy Provider"},
    {"mnmsrvc", "NetMeeting Remote Desktop Sharing"},
    {"NetDDE", "Network DDE"},
    {"NetDDEdsdm", "Network DDE DSDM"},
    {"RSVP", "QoS RSVP"},
    {"RemoteRegistry", "Remote Registry"},
    {"NtmsSvc", "Removable Storage"},
    {"RemoteAccess", "Routing and Remote Access"},
    {"seclogon", "Secondary Logon"},
    {"wscsvc", "Security Center"},
    {"ShellHWDetection", "Shell Hardware Detection"},
    {"SENS", "System Event Notification"},
    {"srservice", "System Restore Service"},
    {"TlntSvr", "Telnet"},
    {"TermService", "Terminal Services"},
    {"UPS", "Uninterruptible Power Supply"},
    {"VSS", "Volume Shadow Copy"},
    {"WebClient", "WebClient"},
    {"W32Time", "Windows Time"},
};
const Service kManual[] = {
    {"AppMgmt", "Application Management"},
    {"COMSysApp", "COM+ System Application"},
    {"HTTPFilter", "HTTP SSL"},
    {"dmadmin", "Logical Disk Manager Administrative Service"},
    {"Netlogon", "Net Logon"},
    {"Netman", "Network Connections"},
    {"xmlprov", "Network Provisioning Service"},
    {"NtLmSsp", "NT LM Security Support Provider"},
    {"SysmonLog", "Performance Logs and Alerts"},
    {"WmdmPmSN", "Portable Media Serial Number Service"},
    {"RasAuto", "Remote Access Auto Connection Manager"},
    {"RasMan", "Remote Access Connection Manager"},
    {"RDSessMgr", "Remote Desktop Help Session Manager"},
    {"RpcLocator", "Remote Procedure Call (RPC) Locator"},
    {"SCardSvr", "Smart Card"},
    {"SSDPSRV", "SSDP Discovery Service"},
    {"TapiSrv", "Telephony"},
    {"stisvc", "Windows Image Acquisition (WIA)"},
    {"MSIServer", "Windows Installer"},
    {"Wmi", "Windows Management Instrumentation Driver Extensions"},
    {"WmiApSrv", "WMI Performance Adapter"},
};
const Service kAuto[] = {
    {"ALG", "Application Layer Gateway Service"},
    {"wuauserv", "Automatic Updates"},
    {"BITS", "Background Intelligent Transfer Service"},
    {"EventSystem", "COM+ Event System"},
    {"Browser", "Computer Browser"},
    {"CryptSvc", "Cryptographic Services"},
    {"DcomLaunch", "DCOM Server Process Launcher"},
    {"Dhcp", "DHCP Client"},
    {"Dnscache", "DNS Client"},
    {"Eventlog", "Event Log"},
    {"PolicyAgent", "IPSEC Services"},
    {"dmserver", "Logical Disk Manager"},
    {"Nla", "Network Location Awareness (NLA)"},
    {"PlugPlay", "Plug and Play"},
    {"Spooler", "Print Spooler"},
    {"ProtectedStorage", "Protected Storage"},
    {"RpcSs", "Remote Procedure Call (RPC)"},
    {"SamSs", "Security Accounts Manager"},
    {"lanmanserver", "Server"},
    {"Schedule", "Task Scheduler"},
    {"LmHosts", "TCP/IP NetBIOS Helper"},
    {"Themes", "Themes"},
    {"upnphost", "Universal Plug and Play Device Host"},
    {"AudioSrv", "Windows Audio"},
    {"SharedAccess", "Windows Firewall/Internet Connection Sharing (ICS)"},
    {"winmgmt", "Windows Management Instrumentation"},
    {"WZCSVC", "Wireless Zero Configuration"},
    {"lanmanworkstation", "Workstation"},
};
const std::set<std::string_view> kStarted = {"Netman", "RasMan", "SSDPSRV", "TapiSrv"};

constexpr std::string_view kDone = "清理完毕！请稍后重启您的计算机";
constexpr std::string_view kSc = "C:\\windows\\system32\\sc.exe";

struct Step {
    std::string row;
    std::string command;
    int service;  // 0-based over all 79, in run order
};

// What one complete run must do, row by row and command by command.
std::vector<Step> expectedRun() {
    std::vector<Step> steps;
    int n = 0;
    auto add = [&](std::string_view status, const Service& s, std::string command) {
        steps.push_back({std::string(status) + std::string(s.display), std::move(command), n});
    };
    for (const Service& s : kDisable) {
        add("正在设置该服务为禁止", s, "sc config " + std::string(s.key) + " start= disabled");
        add("正在停用", s, "sc stop " + std::string(s.key));
        ++n;
    }
    for (const Service& s : kManual) {
        add("正在设置该服务为手动", s, "sc config " + std::string(s.key) + " start= demand");
        if (kStarted.contains(s.key))
            add("正在启用", s, "sc start " + std::string(s.key));
        else
            add("正在停用", s, "sc stop " + std::string(s.key));
        ++n;
    }
    for (const Service& s : kAuto) {
        add("正在将如下服务调整为自动", s, "sc config " + std::string(s.key) + " start= auto");
        ++n;
    }
    return steps;
}

// The program with its window shown, as the user sees it; clicks go through the real bindings.
struct Optimiser {
    fake::FakeHost fake;
    ProgramState state;
    BoundEvents events{fake.host(), state};

    Optimiser() { fake.window().showStartWindow(kWindowDefinition, events); }
    std::vector<std::string> rows() const { return fake.control(ctl::列表框1).lines; }
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const RunRequest& r : fake.processRuns()) out.push_back(r.commandLine);
        return out;
    }
};

TEST(OptimiseRun, AddsEveryRowBeforeItsCommandAndEndsWithTheRestartMessage) {
    Optimiser o;
    // Each command must find its own row already shown, and nothing after it.
    std::vector<std::size_t> rowsAtCommand;
    o.fake.onRun([&](const RunRequest&) {
        rowsAtCommand.push_back(o.fake.control(ctl::列表框1).lines.size());
        return RunResult{true, 0, 0};
    });
    std::size_t rowsAtMessage = 0, runsAtMessage = 0;
    o.fake.onMessageBox([&](const fake::MessageBoxCall&) {
        rowsAtMessage = o.fake.control(ctl::列表框1).lines.size();
        runsAtMessage = o.fake.processRuns().size();
    });

    o.fake.click("按钮1");

    const std::vector<Step> expected = expectedRun();
    ASSERT_EQ(expected.size(), 130u);
    const std::vector<std::string> rows = o.rows(), commands = o.commands();
    ASSERT_EQ(rows.size(), 130u);
    ASSERT_EQ(commands.size(), 130u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        EXPECT_EQ(rows[i], expected[i].row);
        EXPECT_EQ(commands[i], expected[i].command);
        EXPECT_EQ(rowsAtCommand[i], i + 1);
    }
    for (const RunRequest& r : o.fake.processRuns()) {
        EXPECT_EQ(r.application, kSc) << "never an sc found on the search path";
        EXPECT_TRUE(r.wait);
        EXPECT_TRUE(r.hidden);
    }

    // Landmarks a user would notice first.
    EXPECT_EQ(rows[0], "正在设置该服务为禁止Alerter");
    EXPECT_EQ(rows[1], "正在停用Alerter");
    EXPECT_EQ(rows[60], "正在设置该服务为手动Application Management");
    EXPECT_EQ(rows[61], "正在停用Application Management");
    EXPECT_EQ(commands[61], "sc stop AppMgmt");
    EXPECT_EQ(rows[70], "正在设置该服务为手动Network Connections");
    EXPECT_EQ(rows[71], "正在启用Network Connections");
    EXPECT_EQ(commands[70], "sc config Netman start= demand");
    EXPECT_EQ(commands[71], "sc start Netman");
    EXPECT_EQ(rows[126], "正在将如下服务调整为自动Windows Firewall/Internet Connection Sharing (ICS)");
    EXPECT_EQ(rows.back(), "正在将如下服务调整为自动Workstation");
    EXPECT_EQ(commands.back(), "sc config lanmanworkstation start= auto");

    const auto boxes = o.fake.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kDone);
    EXPECT_EQ(boxes[0].style, 0u);
    EXPECT_FALSE(boxes[0].title.has_value());
    EXPECT_EQ(rowsAtMessage, 130u);
    EXPECT_EQ(runsAtMessage, 130u);
    EXPECT_FALSE(o.state.optimiseRunning);
}

TEST(OptimiseRun, LetsTheWindowRepaintBeforeEveryServiceButNotBetweenItsCommands) {
    Optimiser o;
    std::vector<int> pumpsAtCommand;
    o.fake.onRun([&](const RunRequest&) {
        pumpsAtCommand.push_back(o.fake.pendingEventPumps());
        return RunResult{true, 0, 0};
    });
    const int before = o.fake.pendingEventPumps();
    o.fake.click("按钮1");

    // Two pumps before the tables are walked, then one at the start of each service.
    const std::vector<Step> expected = expectedRun();
    ASSERT_EQ(pumpsAtCommand.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(pumpsAtCommand[i] - before, 2 + expected[i].service + 1) << "step " << i;
    EXPECT_EQ(o.fake.pendingEventPumps() - before, 2 + 79);
}

TEST(OptimiseRun, ASecondRunAppendsToTheRowsOfTheFirst) {
    Optimiser o;
    o.fake.click("按钮1");
    o.fake.click("按钮1");

    const std::vector<std::string> rows = o.rows(), commands = o.commands();
    ASSERT_EQ(rows.size(), 260u);
    ASSERT_EQ(commands.size(), 260u);
    const std::vector<Step> expected = expectedRun();
    for (std::size_t i = 0; i < 260; ++i) {
        EXPECT_EQ(rows[i], expected[i % 130].row) << "row " << i;
        EXPECT_EQ(commands[i], expected[i % 130].command) << "command " << i;
    }
    EXPECT_EQ(o.fake.messageBoxes().size(), 2u);
}

struct FailureCase {
    std::string_view name;
    std::function<RunResult(const RunRequest&)> answer;
    std::string message;
};

RunResult exitCode(std::uint32_t code) {
    return {true, code, 0};
}

// sc reports like the real tool: its exit code is the Windows error code.
const FailureCase kFailureCases[] = {
    {"AllSucceed", [](const RunRequest&) { return exitCode(0); }, std::string(kDone)},
    {"MissingServicesAndStatesAlreadyReachedAreNoFailures",
     [](const RunRequest& r) {
         if (r.commandLine.starts_with("sc stop")) return exitCode(1062);
         if (r.commandLine.starts_with("sc start")) return exitCode(1056);
         return exitCode(1060);
     },
     std::string(kDone)},
    {"EveryCommandFails", [](const RunRequest&) { return exitCode(1); },
     std::string(kDone) + "\n其中130项操作失败。"},
    {"AccessDeniedAndDisabledCount",
     [](const RunRequest& r) {
         if (r.commandLine == "sc config Spooler start= auto") return exitCode(5);
         if (r.commandLine == "sc start TapiSrv") return exitCode(1058);
         if (r.commandLine == "sc stop W32Time") return exitCode(1051);
         return exitCode(0);
     },
     std::string(kDone) + "\n其中3项操作失败。"},
    {"ACommandThatCannotStartCounts",
     [](const RunRequest& r) {
         if (r.commandLine.ends_with(" Messenger") || r.commandLine.find(" Messenger ") != std::string::npos)
             return RunResult{false, 0, 2};
         return exitCode(0);
     },
     std::string(kDone) + "\n其中2项操作失败。"},
};

class OptimiseFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(OptimiseFailures, KeepsEveryRowAndCountsOnlyCommandsThatMissedTheirState) {
    Optimiser o;
    o.fake.onRun(GetParam().answer);
    o.fake.click("按钮1");

    EXPECT_EQ(o.commands().size(), 130u) << "a failure never ends the run early";
    const std::vector<std::string> rows = o.rows();
    const std::vector<Step> expected = expectedRun();
    ASSERT_EQ(rows.size(), 130u);
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i].row);
    const auto boxes = o.fake.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, GetParam().message);
    EXPECT_EQ(boxes[0].style, 0u);
    EXPECT_FALSE(boxes[0].title.has_value());
}

INSTANTIATE_TEST_SUITE_P(ExitCodes, OptimiseFailures, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OptimiseRun, AClickDuringARunStartsNothingAndALaterClickRunsAgain) {
    Optimiser o;
    // One click waits for the run's first pump, another arrives while a command of the manual tier runs.
    o.fake.queueEvent(ctl::按钮1, Event::Click);
    o.fake.onRun([&](const RunRequest& r) {
        if (r.commandLine == "sc start Netman") o.fake.queueEvent(ctl::按钮1, Event::Click);
        return RunResult{true, 0, 0};
    });
    o.fake.click("按钮1");

    EXPECT_EQ(o.rows().size(), 130u);
    EXPECT_EQ(o.commands().size(), 130u);
    EXPECT_EQ(o.fake.messageBoxes().size(), 1u);
    EXPECT_FALSE(o.state.optimiseRunning);

    o.fake.onRun({});
    o.fake.click("按钮1");
    EXPECT_EQ(o.rows().size(), 260u);
    EXPECT_EQ(o.fake.messageBoxes().size(), 2u);
}

TEST(OptimiseRun, ClosingTheWindowStopsAtTheNextServiceWithoutAMessage) {
    Optimiser o;
    o.fake.onRun([&](const RunRequest& r) {
        if (r.commandLine == "sc config Messenger start= disabled") o.fake.close();
        return RunResult{true, 0, 0};
    });
    o.fake.click("按钮1");

    // Messenger is the eleventh service: its stop still runs, nothing after it.
    const std::vector<std::string> commands = o.commands();
    ASSERT_EQ(commands.size(), 22u);
    EXPECT_EQ(commands.back(), "sc stop Messenger");
    EXPECT_EQ(o.rows().size(), 22u);
    EXPECT_TRUE(o.fake.messageBoxes().empty());
    EXPECT_FALSE(o.state.optimiseRunning);
}

}  // namespace
}  // namespace xl
