/*
 * Drives full service-optimising runs against a fake host and service manager and checks what the
 * user sees and what the services are asked. expectedRun turns three tables of services into an
 * ordered list of steps, and describe puts those steps and the recorded calls into the same text
 * for comparison. Each test builds an Optimiser, may script answers or service states, and starts
 * the run by a click or through run(), which also hands back the result. Afterwards it reads the
 * rows, changes, message boxes and running flags.
 */
#include <gtest/gtest.h>

#include <set>

#include "host/fake/service_manager.h"

#include "host/fake/fake_host.h"
#include "services/optimise.h"
#include "window/bindings.h"
#include "window/definition.h"

namespace xl {
namespace {

// key is the name the service manager is asked with; display is the text that ends a row.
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
// 21 services with two steps each: set to manual, then stopped, or started for the four in
// kStarted.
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
// 28 services with one step each: this tier changes the start type and neither starts nor stops
// anything. In all that makes 30 * 2 + 21 * 2 + 28 = 130 steps over 79 services, the totals the
// tests below rely on.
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
// These manual services are started where the rest of their tier is stopped. The Optimiser also
// creates them stopped, so that the start is a real change.
const std::set<std::string_view> kStarted = {"Netman", "RasMan", "SSDPSRV", "TapiSrv"};

constexpr std::string_view kDone = "清理完毕！请稍后重启您的计算机";

using fake::ServiceCall;
using fake::ServiceCallKind;

// One row of the list box together with the one change that belongs to it.
struct Step {
    std::string row;
    ServiceCallKind kind;
    std::string key;
    StartType type = StartType::Manual;  // for SetStartType
    // Both steps of a service share this number, which lets the pump test tell the start of a
    // service from the gap between its steps.
    int service;                         // 0-based over all 79, in run order
};

// What one complete run must do, row by row and change by change.
std::vector<Step> expectedRun() {
    std::vector<Step> steps;
    int n = 0;
    // Reads n by reference; the loops raise it only after the last step of a service.
    auto add = [&](std::string_view status, const Service& s, ServiceCallKind kind,
                   StartType type = StartType::Manual) {
        steps.push_back({std::string(status) + std::string(s.display), kind, std::string(s.key), type, n});
    };
    for (const Service& s : kDisable) {
        // The order of the two adds is the order demanded of the run: start type first, then the
        // stop.
        add("正在设置该服务为禁止", s, ServiceCallKind::SetStartType, StartType::Disabled);
        add("正在停用", s, ServiceCallKind::Stop);
        ++n;
    }
    for (const Service& s : kManual) {
        add("正在设置该服务为手动", s, ServiceCallKind::SetStartType, StartType::Manual);
        if (kStarted.contains(s.key))
            add("正在启用", s, ServiceCallKind::Start);
        else
            add("正在停用", s, ServiceCallKind::Stop);
        ++n;
    }
    for (const Service& s : kAuto) {
        add("正在将如下服务调整为自动", s, ServiceCallKind::SetStartType, StartType::Automatic);
        ++n;
    }
    return steps;
}

// The start type is printed as its number, so a change reads "set Netman 3" for manual or "set
// lanmanworkstation 2" for automatic. Stop and start leave the type out, since it has no meaning
// there.
std::string describe(ServiceCallKind kind, std::string_view key, StartType type) {
    switch (kind) {
        case ServiceCallKind::Query:
            return "query " + std::string(key);
        case ServiceCallKind::SetStartType:
            return "set " + std::string(key) + " " + std::to_string(static_cast<int>(type));
        case ServiceCallKind::Stop:
            return "stop " + std::string(key);
        case ServiceCallKind::Start:
            return "start " + std::string(key);
    }
    return {};
}
// Calls and steps go through the same text, so they are equal exactly when kind, key and, for a
// set, type agree. The delayed flag is not part of the text and has to be checked separately.
std::string describe(const ServiceCall& c) {
    return describe(c.kind, c.key, c.type);
}
std::string describe(const Step& s) {
    return describe(s.kind, s.key, s.type);
}

// The record a run writes about the services; the tests here check that it is absent when nothing
// could be read or the run was turned down.
constexpr std::string_view kRecord = "C:\\ProgramData\\Xiuling\\services.txt";

// The program with its window shown, as the user sees it; clicks go through the real bindings. Every service
// of the tiers exists, in a state where each of its steps has something to do (delayed automatic start;
// stopped where the run starts it, running elsewhere), unless a test says otherwise.
struct Optimiser {
    // Declaration order matters: services refers into fake, and events is built from fake and
    // state, so those two must be constructed first and destroyed last.
    fake::FakeHost fake;
    fake::FakeServiceManager& services = fake.serviceManager();
    ProgramState state;
    BoundEvents events{fake.host(), state};

    // Without services the tiers are still walked; one failure case uses this for a machine that
    // has none of them.
    explicit Optimiser(bool allServices = true) {
        if (allServices)
            for (const auto& tier : {std::span<const Service>(kDisable), std::span<const Service>(kManual),
                                     std::span<const Service>(kAuto)})
                for (const Service& s : tier)
                    services.addService(s.key, {StartType::Automatic, true, !kStarted.contains(s.key)});
        // Shown with the bound events, so that fake.click reaches the real handlers.
        fake.window().showStartWindow(kWindowDefinition, events);
    }
    std::vector<std::string> rows() const { return fake.control(ctl::列表框1).lines; }
    std::vector<std::string> changes() const {
        std::vector<std::string> out;
        for (const ServiceCall& c : services.changes()) out.push_back(describe(c));
        return out;
    }
    std::optional<std::string> record() const { return fake.readFile(kRecord); }
    // A run as the console starts it, with what it returns.
    ServiceRunResult run() {
        // Calls the button's handler directly, past the bindings, because a click gives no result
        // to inspect. Host and state are the ones the bindings use, so clicks and direct runs can
        // be mixed in a test.
        Host& h = fake.host();
        return onOptimiseButtonClick(h.controls, h.window, h.serviceManager, h.files, h.system, h.dialogs,
                                     state);
    }
};

TEST(OptimiseRun, AddsEveryRowBeforeItsActionAndEndsWithTheRestartMessage) {
    Optimiser o;
    // Each change must find its own row already shown, and nothing after it.
    std::vector<std::size_t> rowsAtChange;
    // The callback runs while a call is being made, so the list box shows what was on screen at
    // that moment. Queries are left out because they have no row of their own; returning 0 lets
    // the call succeed.
    o.services.answer([&](const ServiceCall& c) {
        if (c.kind != ServiceCallKind::Query)
            rowsAtChange.push_back(o.fake.control(ctl::列表框1).lines.size());
        return 0u;
    });
    std::size_t rowsAtMessage = 0, changesAtMessage = 0;
    o.fake.onMessageBox([&](const fake::MessageBoxCall&) {
        rowsAtMessage = o.fake.control(ctl::列表框1).lines.size();
        changesAtMessage = o.services.changes().size();
    });

    o.fake.click("按钮1");

    const std::vector<Step> expected = expectedRun();
    // The sizes are asserted first because the loop below indexes the lists by the same step
    // number.
    ASSERT_EQ(expected.size(), 130u);
    const std::vector<std::string> rows = o.rows(), changes = o.changes();
    ASSERT_EQ(rows.size(), 130u);
    ASSERT_EQ(changes.size(), 130u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        EXPECT_EQ(rows[i], expected[i].row);
        EXPECT_EQ(changes[i], describe(expected[i]));
        // The first change sees 1 row and the last one 130: a row is added just before its change,
        // not in a batch.
        EXPECT_EQ(rowsAtChange[i], i + 1);
    }
    // The fake services begin as delayed automatic, so the automatic tier has a real change to
    // make even though the type itself is already right.
    for (const ServiceCall& c : o.services.changes())
        EXPECT_FALSE(c.delayed) << "an automatic start is not delayed";
    // Each service is announced once, with exactly the calls that follow on it (the host opens it once).
    std::vector<std::pair<std::string, ServiceWork>> announced;
    // Folds neighbouring steps with the same key into one entry: Alerter becomes set and stop,
    // Netman set and start, ALG set alone. This relies on the steps of a service standing next to
    // each other.
    for (const Step& s : expected) {
        if (announced.empty() || announced.back().first != s.key)
            announced.emplace_back(s.key, ServiceWork{});
        ServiceWork& work = announced.back().second;
        (s.kind == ServiceCallKind::SetStartType ? work.setStartType
         : s.kind == ServiceCallKind::Stop       ? work.stop
                                                 : work.start) = true;
    }
    EXPECT_EQ(o.services.prepared(), announced);
    EXPECT_TRUE(o.fake.processRuns().empty()) << "no sc is started";
    EXPECT_EQ(o.services.connections(), 1) << "one connection to the service manager per run";
    EXPECT_EQ(o.services.openSessions(), 0);

    // Landmarks a user would notice first.
    EXPECT_EQ(rows[0], "正在设置该服务为禁止Alerter");
    EXPECT_EQ(rows[1], "正在停用Alerter");
    // The 30 disabled services fill indexes 0 to 59, so AppMgmt, the first of the manual tier, has
    // 60 and 61.
    EXPECT_EQ(rows[61], "正在停用Application Management");
    EXPECT_EQ(changes[61], "stop AppMgmt");
    // Netman is sixth in its tier: 60 + 5 * 2 = 70 sets its start type and 71 starts it.
    EXPECT_EQ(rows[71], "正在启用Network Connections");
    EXPECT_EQ(changes[70], "set Netman 3");
    EXPECT_EQ(changes[71], "start Netman");
    // The automatic tier begins at 60 + 21 * 2 = 102 with one row each. SharedAccess is its 25th
    // service, so its row is 102 + 24 = 126.
    EXPECT_EQ(rows[126], "正在将如下服务调整为自动Windows Firewall/Internet Connection Sharing (ICS)");
    EXPECT_EQ(rows.back(), "正在将如下服务调整为自动Workstation");
    EXPECT_EQ(changes.back(), "set lanmanworkstation 2");

    const auto boxes = o.fake.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kDone);
    EXPECT_EQ(boxes[0].style, 0u);
    EXPECT_FALSE(boxes[0].title.has_value());
    // Both were counted inside the message box callback, so 130 proves that the message came after
    // the last change.
    EXPECT_EQ(rowsAtMessage, 130u);
    EXPECT_EQ(changesAtMessage, 130u);
    EXPECT_FALSE(o.state.optimiseRunning);
}

TEST(OptimiseRun, LetsTheWindowRepaintBeforeEveryServiceButNotBetweenItsActions) {
    Optimiser o;
    std::vector<int> pumpsAtChange;
    o.services.answer([&](const ServiceCall& c) {
        if (c.kind != ServiceCallKind::Query) pumpsAtChange.push_back(o.fake.pendingEventPumps());
        return 0u;
    });
    // Taken after the window was shown, so that only the run's own pumps are counted.
    const int before = o.fake.pendingEventPumps();
    o.fake.click("按钮1");

    // Two pumps before the tables are walked, then one at the start of each service.
    const std::vector<Step> expected = expectedRun();
    ASSERT_EQ(pumpsAtChange.size(), expected.size());
    // Alerter has number 0, so both its changes see 3 pumps; ClipSrv has number 1 and sees 4. A
    // pump between set and stop would make the second value too high.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(pumpsAtChange[i] - before, 2 + expected[i].service + 1) << "step " << i;
    // 81 in all, so no further pump follows the last service.
    EXPECT_EQ(o.fake.pendingEventPumps() - before, 2 + 79);
}

TEST(OptimiseRun, ASecondRunShowsEveryRowAgainButAsksNoChangeAlreadyMade) {
    Optimiser o;
    o.fake.click("按钮1");
    o.fake.click("按钮1");

    const std::vector<std::string> rows = o.rows();
    // The list box is not cleared between runs, so the second 130 rows follow the first: index 130
    // is Alerter's first row again.
    ASSERT_EQ(rows.size(), 260u);
    ASSERT_EQ(o.changes().size(), 130u) << "the second run finds every service as wanted";
    const std::vector<Step> expected = expectedRun();
    for (std::size_t i = 0; i < 260; ++i) EXPECT_EQ(rows[i], expected[i % 130].row) << "row " << i;
    const auto boxes = o.fake.messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, kDone);
    EXPECT_EQ(o.services.prepared().size(), 79u) << "nothing announced for the second run";
}

// Today's Windows refuses changes to some of its own services even to administrators: a service already as
// wanted is not asked, so its refusal is no failure; one that still differs fails with the refusal.
TEST(OptimiseRun, AsksOnlyTheStepsNotAlreadySoAndCountsTheRestAsDone) {
    Optimiser o;
    // Adding a key again replaces the state the constructor gave it. The three values are start
    // type, delayed and running.
    o.services.addService("wscsvc", {StartType::Disabled, false, false});    // both steps already so
    o.services.addService("Schedule", {StartType::Automatic, false, true});  // already automatic
    o.services.addService("Netman", {StartType::Manual, false, false});      // needs its start only
    o.services.addService("RasMan", {StartType::Disabled, false, false});    // both steps, refused
    // All four refuse changes, so a step of theirs reported as already so cannot have been asked.
    for (std::string_view key : {"wscsvc", "Schedule", "Netman", "RasMan"}) o.services.refuseChanges(key);

    const ServiceRunResult result = o.run();

    ASSERT_EQ(result.status, ServiceRunResult::Status::Finished);
    const std::vector<Step> expected = expectedRun();
    ASSERT_EQ(o.rows().size(), 130u);
    ASSERT_EQ(result.steps.size(), 130u);
    std::vector<std::string> asked;
    for (const ServiceCall& c : o.services.changes())
        if (c.key == "wscsvc" || c.key == "Schedule" || c.key == "Netman" || c.key == "RasMan")
            asked.push_back(describe(c));
    // RasMan's refused start type does not end the work on it: its start is asked all the same.
    EXPECT_EQ(asked, (std::vector<std::string>{"start Netman", "set RasMan 3", "start RasMan"}));
    // Not asked are both steps of wscsvc, the one of Schedule and the start type of Netman, which
    // leaves 126.
    EXPECT_EQ(o.changes().size(), 130u - 4);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].row);
        EXPECT_EQ(o.rows()[i], expected[i].row) << "every row still shows, in order";
        EXPECT_EQ(result.steps[i].row, expected[i].row);
        EXPECT_EQ(result.steps[i].keyName, expected[i].key);
        StepOutcome want = StepOutcome::Done;
        std::uint32_t error = 0;
        // AlreadySo is kept apart from Done: the state is right, but this run did not bring it
        // about.
        if (expected[i].key == "wscsvc" || expected[i].key == "Schedule" ||
            (expected[i].key == "Netman" && expected[i].kind == ServiceCallKind::SetStartType))
            want = StepOutcome::AlreadySo;
        if (expected[i].key == "Netman" && expected[i].kind == ServiceCallKind::Start) {
            want = StepOutcome::Failed;
            // 5 is the Windows code for access denied, handed on unchanged from the refusal.
            error = 5;
        }
        if (expected[i].key == "RasMan") {
            want = StepOutcome::Failed;
            error = 5;
        }
        EXPECT_EQ(result.steps[i].outcome, want);
        EXPECT_EQ(result.steps[i].error, error);
    }
    // Netman's start and both steps of RasMan.
    EXPECT_EQ(result.failures(), 3);
    EXPECT_EQ(o.fake.messageBoxes().back().text, std::string(kDone) + "\n其中3项操作失败。");
}

// One scripted machine and the message it must lead to. An empty answer scripts no errors.
struct FailureCase {
    std::string_view name;
    bool servicesExist;
    std::function<std::uint32_t(const ServiceCall&)> answer;
    std::string message;
};

// The service manager's answers are Windows error codes.
const FailureCase kFailureCases[] = {
    {"AllSucceed", true, {}, std::string(kDone)},
    {"MissingServicesAreNoFailures", false, {}, std::string(kDone)},
    {"StatesAlreadyReachedAreNoFailures", true,
     [](const ServiceCall& c) -> std::uint32_t {
         // 1062 says that the service is not running and 1056 that it already runs. The wanted
         // state is reached either way, so neither counts as a failure.
         if (c.kind == ServiceCallKind::Stop) return 1062;
         if (c.kind == ServiceCallKind::Start) return 1056;
         return 0;
     },
     std::string(kDone)},
    {"EveryChangeFails", true,
     [](const ServiceCall& c) -> std::uint32_t { return c.kind == ServiceCallKind::Query ? 0 : 5; },
     std::string(kDone) + "\n其中130项操作失败。"},
    {"AccessDeniedDisabledAndDependentsCount", true,
     [](const ServiceCall& c) -> std::uint32_t {
         // One error per tier: access denied for a start type, 1058 for starting a disabled
         // service, 1051 for a stop held up by running dependents. None of them reaches the wanted
         // state, so 3 steps count.
         if (c.kind == ServiceCallKind::SetStartType && c.key == "Spooler") return 5;
         if (c.kind == ServiceCallKind::Start && c.key == "TapiSrv") return 1058;
         if (c.kind == ServiceCallKind::Stop && c.key == "W32Time") return 1051;
         return 0;
     },
     std::string(kDone) + "\n其中3项操作失败。"},
    {"AServiceWhoseStateCannotBeReadIsLeftAsItIs", true,
     [](const ServiceCall& c) -> std::uint32_t {
         // Only the query fails, yet both steps of Messenger count: with its state unread, the
         // service is not touched.
         return c.kind == ServiceCallKind::Query && c.key == "Messenger" ? 5 : 0;
     },
     std::string(kDone) + "\n其中2项操作失败。"},
};

class OptimiseFailures : public testing::TestWithParam<FailureCase> {};

// The rows do not depend on the answers: absent, refusing and unreadable services still show all
// 130. Only the count line of the message changes, and it is left out when nothing failed.
TEST_P(OptimiseFailures, KeepsEveryRowAndCountsOnlyActionsThatMissedTheirState) {
    Optimiser o(GetParam().servicesExist);
    o.services.answer(GetParam().answer);
    o.fake.click("按钮1");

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

TEST(OptimiseRun, ReturnsEachFailedStepWithItsRowAndError) {
    Optimiser o;
    o.services.answer([](const ServiceCall& c) -> std::uint32_t {
        if (c.kind == ServiceCallKind::Query) return c.key == "Messenger" ? 5 : 0;
        if (c.kind == ServiceCallKind::SetStartType && c.key == "Spooler") return 5;
        if (c.kind == ServiceCallKind::Start && c.key == "TapiSrv") return 1058;
        if (c.kind == ServiceCallKind::Stop && c.key == "W32Time") return 1051;
        // The remaining stops answer 1062 and must not turn up among the failed steps.
        return c.kind == ServiceCallKind::Stop ? 1062 : 0;  // already stopped: no failure
    });
    const ServiceRunResult result = o.run();

    std::vector<ServiceStepResult> failed;
    for (const ServiceStepResult& step : result.steps)
        if (step.outcome == StepOutcome::Failed) failed.push_back(step);
    std::vector<ServiceStepResult> expected;
    // Built in run order, as the results are: Messenger twice, then W32Time, TapiSrv and Spooler.
    // The comparison therefore covers the order as well as the key, row and error of each.
    for (const Step& step : expectedRun()) {
        std::uint32_t error = 0;
        if (step.key == "Messenger") error = 5;  // its state could not be recorded: each step fails with that
        if (step.key == "Spooler" && step.kind == ServiceCallKind::SetStartType) error = 5;
        if (step.key == "TapiSrv" && step.kind == ServiceCallKind::Start) error = 1058;
        if (step.key == "W32Time" && step.kind == ServiceCallKind::Stop) error = 1051;
        if (error != 0) expected.push_back({step.key, step.row, StepOutcome::Failed, error});
    }
    ASSERT_EQ(expected.size(), 5u);
    EXPECT_EQ(failed, expected);
    EXPECT_EQ(result.failures(), 5);
    // Five failures do not hide that other steps did change something.
    EXPECT_TRUE(result.changedAny());
    EXPECT_EQ(o.fake.messageBoxes().back().text, std::string(kDone) + "\n其中5项操作失败。");
}

// GoogleTest wants unique names made of letters, digits and underscores here, which is why each
// case name is a single word.
INSTANTIATE_TEST_SUITE_P(Answers, OptimiseFailures, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An unreachable manager differs from missing services: there no step counts as failed, here all
// 130 do. The rows are shown just the same.
TEST(OptimiseRun, WithoutTheServiceManagerEveryActionFails) {
    Optimiser o;
    o.fake.failCall(fake::HostCall::ConnectServiceManager);
    o.fake.click("按钮1");
    EXPECT_EQ(o.rows().size(), 130u);
    EXPECT_TRUE(o.services.calls().empty());
    EXPECT_FALSE(o.record().has_value()) << "nothing could be read, so nothing is recorded";
    ASSERT_EQ(o.fake.messageBoxes().size(), 1u);
    EXPECT_EQ(o.fake.messageBoxes()[0].text, std::string(kDone) + "\n其中130项操作失败。");
}

TEST(OptimiseRun, AClickDuringARunStartsNothingAndALaterClickRunsAgain) {
    Optimiser o;
    // One click waits for the run's first pump, others arrive while a change of the manual tier is made:
    // on 按钮1 again, and on the restore button.
    o.fake.queueEvent(ctl::按钮1, Event::Click);
    // Events queued during Netman's start wait for the next pump, which comes at the start of
    // xmlprov, while the run is still going.
    o.services.answer([&](const ServiceCall& c) {
        if (c.kind == ServiceCallKind::Start && c.key == "Netman") {
            o.fake.queueEvent(ctl::按钮1, Event::Click);
            o.fake.queueEvent(ctl::按钮_恢复, Event::Click);
        }
        return 0u;
    });
    o.fake.click("按钮1");

    // One run's worth of rows and one message: the clicks were dropped, not kept for later. The
    // running flags end up false, so the next click is accepted.
    EXPECT_EQ(o.rows().size(), 130u);
    EXPECT_EQ(o.changes().size(), 130u);
    EXPECT_EQ(o.fake.messageBoxes().size(), 1u);
    EXPECT_FALSE(o.state.optimiseRunning);
    EXPECT_FALSE(o.state.restoreRunning);

    o.services.answer({});
    o.fake.click("按钮1");
    EXPECT_EQ(o.rows().size(), 260u);
    EXPECT_EQ(o.fake.messageBoxes().size(), 2u);
}

TEST(OptimiseRun, ClosingTheWindowStopsAtTheNextServiceWithoutAMessage) {
    Optimiser o;
    // The close comes during the first of Messenger's two steps. It takes effect only when the
    // next service begins, so Messenger is not left half changed.
    o.services.answer([&](const ServiceCall& c) {
        if (c.kind == ServiceCallKind::SetStartType && c.key == "Messenger") o.fake.close();
        return 0u;
    });
    o.fake.click("按钮1");

    // Messenger is the eleventh service: its stop still runs, nothing after it.
    const std::vector<std::string> changes = o.changes();
    // 11 services * 2 steps = 22, indexes 0 to 21.
    ASSERT_EQ(changes.size(), 22u);
    EXPECT_EQ(changes.back(), "stop Messenger");
    EXPECT_EQ(o.rows().size(), 22u);
    EXPECT_TRUE(o.fake.messageBoxes().empty());
    EXPECT_FALSE(o.state.optimiseRunning);
    EXPECT_EQ(o.services.openSessions(), 0);
    EXPECT_FALSE(o.services.lockHeld()) << "the machine-wide lock goes with the run";
}

TEST(OptimiseRun, ClosingTheWindowIsReportedAsAStoppedRun) {
    Optimiser o;
    o.services.answer([&](const ServiceCall& c) {
        if (c.kind == ServiceCallKind::Stop && c.key == "Alerter") o.fake.close();
        return 0u;
    });
    // The window closes during Alerter's last step, and the result keeps the 2 steps made so far.
    // The status Stopped tells this from a full run.
    const ServiceRunResult result = o.run();
    EXPECT_EQ(result.status, ServiceRunResult::Status::Stopped);
    EXPECT_EQ(result.steps.size(), 2u);
}

// Another program (a second window, the console program) holds the machine-wide lock: this one changes
// nothing, writes no record and says why; once the other is done, a click runs.
TEST(OptimiseRun, WaitsForNoOtherRunOnTheMachineButSaysOneIsRunningAndChangesNothing) {
    Optimiser o;
    o.services.holdLockElsewhere(true);
    const ServiceRunResult result = o.run();

    EXPECT_EQ(result.status, ServiceRunResult::Status::NotRun);
    // There are no calls at all, not even queries: a run that cannot get the lock ends before it
    // looks at a service.
    EXPECT_TRUE(o.services.calls().empty());
    EXPECT_TRUE(o.rows().empty());
    EXPECT_FALSE(o.record().has_value());
    const auto boxes = o.fake.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The same text goes to the window and into the result, so a caller of run() learns the same
    // reason as the user.
    EXPECT_EQ(boxes[0].text, result.problem);
    EXPECT_NE(boxes[0].text.find("另一个服务优化或恢复正在进行"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].title, std::optional<std::string>("错误："));
    EXPECT_FALSE(o.state.optimiseRunning);

    // The refused run leaves no flag behind that would block the next one, and that next run gives
    // the lock back when it ends.
    o.services.holdLockElsewhere(false);
    EXPECT_EQ(o.run().status, ServiceRunResult::Status::Finished);
    EXPECT_FALSE(o.services.lockHeld());
}

}  // namespace
}  // namespace xl
