// The console program's core on the fake host's services: the command line, the model of the window, the
// JSON text, and each verb running the page's own routine to the exit code the documentation promises.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <tuple>

#include "console/arguments.h"
#include "console/json.h"
#include "console/model.h"
#include "console/run.h"
#include "console/verbs.h"
#include "console/waiting_threads.h"
#include "fake_update_agent.h"
#include "host/fake/fake_host.h"
#include "patches/install_worker.h"
#include "patches/scan.h"
#include "services/service_record.h"
#include "sysinfo/tree_text.h"
#include "sysinfo_fixture.h"
#include "window/bindings.h"
#include "window/definition.h"

namespace xl {
namespace {

using console::Command;
using console::Json;
using console::Outcome;
using console::Verb;

// Where the optimisation keeps the services' earlier settings. The tests follow its life: written
// by an optimisation, read by a restore, and gone once everything is put back.
constexpr std::string_view kRecord = "C:\\ProgramData\\Xiuling\\services.txt";

// The console program on the fake host: the fake's system services, the console's model as the window.
struct Console {
    fake::FakeHost fake;
    console::ConsoleModel model{kWindowDefinition};
    Host host{model,
              model,
              model,
              fake.files(),
              fake.database(),
              fake.registry(),
              fake.processes(),
              fake.system(),
              fake.automation(),
              fake.wmi(),
              fake.internet(),
              fake.threads(),
              fake.serviceManager(),
              fake.profiles()};
    // Asked through a function that captures this object, so a test may change it after
    // construction and before a run.
    bool administrator = true;
    console::Environment environment{host, model, [this] { return administrator; }, "1.0"};

    Console() {
        fake.setEnvironment("SystemRoot", "C:\\Windows");
        fake.setEnvironment("ProgramFiles", "C:\\Program Files");
        fake.setEnvironment("USERPROFILE", "C:\\Users\\bob");
        // A fixed clock keeps the times written into records the same from run to run.
        fake.system().setUtcTimestamp("2026-12-13T04:05:06Z");
    }

    // The whole way from the words of the command line to exit code and printed text, including
    // the check for an administrator. The verb member below starts later, at the verb's own
    // routine, and gives back its result as a value.
    console::Printed run(std::vector<std::string> arguments) {
        return console::runConsole(arguments, environment);
    }

    // One verb run as runConsole runs it, its result kept as a value.
    template <class Verb>
    Outcome verb(Verb&& run) {
        // Stands between the verb and the fake's threads and keeps track of the workers started,
        // so that the end of the verb can wait for them.
        console::WaitingThreads threads(fake.threads());
        // The same services as the host member, except that threads replaces the fake's own.
        Host h{model,
               model,
               model,
               fake.files(),
               fake.database(),
               fake.registry(),
               fake.processes(),
               fake.system(),
               fake.automation(),
               fake.wmi(),
               fake.internet(),
               threads,
               fake.serviceManager(),
               fake.profiles()};
        // New for each call, so two verbs in one test share what is on the fake and in the model
        // but no program state.
        ProgramState state;
        console::Session session{h, model, threads, state};
        Outcome outcome = run(session);
        // The host, the session and the state are locals that a worker may still be using; they
        // must not go out of scope before the workers are done.
        threads.waitForWorkers();
        return outcome;
    }

    std::string listPath() { return fake.files().programFolder() + "\\filelist.edb"; }
};

// Flattens a JSON array for comparison. Without a member name the elements are taken to be strings
// themselves; with one they are objects, and that member's text is taken from each. The order is
// kept, so callers check order as well.
std::vector<std::string> texts(const Json& array, std::string_view member = "") {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < array.size(); ++i)
        out.push_back(member.empty() ? array[i].text() : array[i][member].text());
    return out;
}

// ---- the command line

struct ParseCase {
    const char* name;
    std::vector<std::string> arguments;
    // Written with named fields, so those a case leaves out keep their defaults. The test compares
    // them too and so notices an option that sets more than it should.
    Command expected;
};

// HelpAnywhere shows that --help wins even after an option nobody knows. In InstallIdsListed, --id
// goes on taking words until the next option: KB1 and KB2 become ids, and --json ends the list.
const ParseCase kLines[] = {
    {"Info", {"info"}, {.verb = Verb::Info}},
    {"JsonBeforeOrAfter", {"info", "--json"}, {.verb = Verb::Info, .json = true}},
    {"OptimiseDryRun",
     {"services", "optimise", "--dry-run", "--json"},
     {.verb = Verb::ServicesOptimise, .json = true, .dryRun = true}},
    {"Restore", {"services", "restore"}, {.verb = Verb::ServicesRestore}},
    {"Record", {"services", "record", "--json"}, {.verb = Verb::ServicesRecord, .json = true}},
    {"CleanListSpaced",
     {"clean", "--list", "D:\\清理.edb", "--dry-run"},
     {.verb = Verb::Clean, .dryRun = true, .list = "D:\\清理.edb"}},
    {"CleanListEquals", {"clean", "--list=D:\\a b.edb"}, {.verb = Verb::Clean, .list = "D:\\a b.edb"}},
    {"Icons", {"icons", "repair"}, {.verb = Verb::IconsRepair}},
    {"Scan", {"updates", "scan"}, {.verb = Verb::UpdatesScan}},
    {"InstallAll", {"updates", "install", "--all"}, {.verb = Verb::UpdatesInstall, .all = true}},
    {"InstallIdsRepeated",
     {"updates", "install", "--id", "KB1", "--id=KB2"},
     {.verb = Verb::UpdatesInstall, .ids = {"KB1", "KB2"}}},
    {"InstallIdsListed",
     {"updates", "install", "--id", "KB1", "KB2", "--json"},
     {.verb = Verb::UpdatesInstall, .json = true, .ids = {"KB1", "KB2"}}},
    {"HelpAnywhere", {"clean", "--bogus", "--help"}, {.verb = Verb::Help}},
    {"Version", {"--version"}, {.verb = Verb::Version}},
};

class ConsoleArguments : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ConsoleArguments, ReadAsTheVerbAndOptionsTheySay) {
    const auto parsed = console::parseArguments(GetParam().arguments);
    // The message on the right is evaluated only if the check fails; then the result does hold a
    // UsageError, so std::get cannot throw on a good line.
    ASSERT_TRUE(std::holds_alternative<Command>(parsed)) << std::get<console::UsageError>(parsed).message;
    const Command& c = std::get<Command>(parsed);
    const Command& e = GetParam().expected;
    EXPECT_EQ(c.verb, e.verb);
    EXPECT_EQ(c.json, e.json);
    EXPECT_EQ(c.dryRun, e.dryRun);
    EXPECT_EQ(c.list, e.list);
    EXPECT_EQ(c.all, e.all);
    EXPECT_EQ(c.ids, e.ids);
}

INSTANTIATE_TEST_SUITE_P(Lines, ConsoleArguments, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    // A part of the message, not the whole, so the text around it may change without touching the
    // table.
    std::string_view says;
};

// Options are judged per verb: --dry-run is known to the optimisation but refused for the restore,
// and --list belongs to the clean-up alone. In the last two cases a typed line break comes back as
// a visible backslash sequence, so the message cannot spread over two lines.
const UsageCase kUsageErrors[] = {
    {"Nothing", {}, "缺少命令"},
    {"UnknownVerb", {"defrag"}, "未知的命令：defrag"},
    {"GroupWithoutAction", {"services"}, "services 之后缺少动作"},
    {"UnknownAction", {"services", "stop"}, "未知的命令：services stop"},
    {"UnknownOption", {"info", "--verbose"}, "不认识选项 --verbose"},
    {"DryRunWhereNoneIs", {"services", "restore", "--dry-run"}, "不认识选项 --dry-run"},
    {"ListOnAnotherVerb", {"info", "--list", "x"}, "不认识选项 --list"},
    {"ListWithoutFile", {"clean", "--list"}, "--list 之后缺少文件名"},
    {"ListTwice", {"clean", "--list", "a", "--list", "b"}, "--list 只能给一次"},
    {"StrayWord", {"info", "now"}, "多余的参数：now"},
    {"FlagWithValue", {"info", "--json=yes"}, "--json 不接值"},
    {"InstallWithoutChoice", {"updates", "install"}, "需要 --all 或 --id"},
    {"InstallBothChoices", {"updates", "install", "--all", "--id", "KB1"}, "只能选一个"},
    {"IdWithoutValue", {"updates", "install", "--id"}, "--id 之后缺少更新编号"},
    // Found by the fuzzer: an empty argument after the numbers was taken as one more.
    {"EmptyWordAfterIds", {"updates", "install", "--id", "KB1", ""}, "多余的参数："},
    {"VersionWithMore", {"--version", "x"}, "--version 之后不接参数"},
    // A line break in what was typed stays inside the one line.
    {"LineBreakInAVerb", {"de\r\nfrag"}, "未知的命令：de\\r\\nfrag"},
    {"LineBreakInAnOption", {"info", "--ver\nbose"}, "不认识选项 --ver\\nbose"},
};

class ConsoleUsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ConsoleUsageErrors, ExitTwoWithOneLineAndNothingDone) {
    Console c;
    // A service is put there so that a verb started by mistake would have something to act on.
    c.fake.serviceManager().addService("Alerter", {StartType::Automatic, false, true});
    const console::Printed printed = c.run(GetParam().arguments);
    EXPECT_EQ(printed.exitCode, 2);
    EXPECT_EQ(printed.out, "");
    EXPECT_NE(printed.err.find(GetParam().says), std::string::npos) << printed.err;
    // The first line feed must also be the last character, which means exactly one finished line.
    EXPECT_EQ(printed.err.find('\n'), printed.err.size() - 1) << "one line: " << printed.err;
    // Stricter than asking for no changes: the service manager must not even have been queried.
    EXPECT_TRUE(c.fake.serviceManager().calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Lines, ConsoleUsageErrors, ::testing::ValuesIn(kUsageErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the model and the output

TEST(ConsoleModel, AMessageBoxTakesItsDefaultButton) {
    // The lowest four bits of a style choose the set of buttons, and the bits of 0x300 say which
    // one is the default, counted from 0. For 0x104 the set is Yes and No, the default is the
    // second, and the answer is 7, the Windows number for No. With 0x304 the fourth button is
    // asked for but two exist, so the first, Yes, gives 6.
    struct Case {
        std::uint32_t style;
        int answer;
    } cases[] = {
        {0x0, 1},           // OK
        {0x1, 1},           // OK, Cancel
        {0x101, 2},         // OK, Cancel with the second as default
        {0x4, 6},           // Yes, No
        {0x104, 7},         // Yes, No: No is the default
        {0x3 | 0x200, 2},   // Yes, No, Cancel: Cancel
        {0x2 | 0x100, 4},   // Abort, Retry, Ignore: Retry
        {0x5, 4},           // Retry, Cancel
        {0x6 | 0x200, 11},  // Cancel, Try Again, Continue: Continue
        {0x4 | 0x300, 6},   // a default beyond the buttons shown falls back to the first
        {0x34 | 0x100, 7},  // icons and other flags do not change the buttons
    };
    // The style is printed in hexadecimal, as it is written in the table.
    for (const Case& c : cases) EXPECT_EQ(console::defaultButton(c.style), c.answer) << std::hex << c.style;

    console::ConsoleModel model{kWindowDefinition};
    // The counter is called when a box comes up and its value is stored with the message, which
    // ties a box to the step of the run it belongs to.
    int step = 3;
    model.setStepCounter([&] { return step; });
    EXPECT_EQ(model.messageBox("确定吗？", 0x104, "提示"), 7);
    EXPECT_EQ(model.messages().back().title, "提示");
    EXPECT_EQ(model.messages().back().step, 3);
}

// The answers are those of a user who picks nothing: -1 for no menu item, and no file name as
// after cancelling. Page routines that ask can then go on without waiting for anybody.
TEST(ConsoleModel, HasNoMenuAndNoSaveDialog) {
    console::ConsoleModel model{kWindowDefinition};
    constexpr std::string_view kItems[] = {"复制全部信息", "保存为文本文件…"};
    constexpr FileType kText[] = {{"文本文件 (*.txt)", "*.txt"}};
    EXPECT_EQ(model.popupMenu(kItems), -1);
    EXPECT_EQ(model.saveFileName("系统信息.txt", kText), std::nullopt);
}

TEST(ConsoleModel, TheTreeReadsTopDownWhateverOrderItemsWereAddedIn) {
    // The window's tree with two design-time items, as the page appends to.
    constexpr TreeItemDef kItems[] = {{"系统信息", -1}, {"硬件信息", -1}};
    // A copy, so the shared definition stays as it is. The copy refers to kItems for its
    // design-time items, whose parent of -1 places them at the top level.
    WindowDefinition definition = kWindowDefinition;
    definition.treeItems = kItems;
    console::ConsoleModel model{definition};
    const ControlId tree = ctl::树型框1;
    // Children are added to the second top-level item before the first has any, and a grandchild
    // before its parent's sibling. The expected lines come depth first, with siblings in the order
    // they were added.
    const TreeItem a = model.treeAddItem(tree, treeitem::kHardwareInfo, "CPU");
    model.treeAddItem(tree, treeitem::kSystemInfo, "计算机名：PC");
    model.treeAddItem(tree, a, "核心 4");
    model.treeAddItem(tree, treeitem::kHardwareInfo, "内存");
    // A parent that does not exist gives kNoTreeItem and adds nothing; the orphan is missing from
    // the lines below.
    EXPECT_EQ(model.treeAddItem(tree, 99, "orphan"), kNoTreeItem);
    EXPECT_EQ(
        model.treeLines(tree),
        (std::vector<TreeLine>{
            {0, "系统信息"}, {1, "计算机名：PC"}, {0, "硬件信息"}, {1, "CPU"}, {2, "核心 4"}, {1, "内存"}}));
}

// Four threads add 500 rows each to two controls at once, 2000 in each. A lost update shows as a
// smaller count.
TEST(ConsoleModel, WorkersWriteRowsSideBySide) {
    console::ConsoleModel model{kWindowDefinition};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                model.listBoxAdd(ctl::列表框1, "row");
                // The row number must be settled together with the insert. If two threads were
                // given the same number, both would fill one row and another would be left without
                // its cell, which the last loop would notice.
                const int row = model.reportInsertRow(ctl::列表框_漏洞显示, "t");
                model.reportSetCell(ctl::列表框_漏洞显示, row, 2, "x");
            }
        });
    for (std::thread& t : workers) t.join();
    EXPECT_EQ(model.listLines(ctl::列表框1).size(), 2000u);
    EXPECT_EQ(model.reportRowCount(ctl::列表框_漏洞显示), 2000);
    for (const auto& row : model.reportRows(ctl::列表框_漏洞显示)) EXPECT_EQ(row.cells.at(2), "x");
}

TEST(ConsoleJson, WritesTextAsJsonRequires) {
    struct Case {
        std::string text;
        std::string json;
    } cases[] = {
        {"plain", "\"plain\""},
        // Pure ASCII: any code page reads it.
        {"中文：系统", "\"\\u4e2d\\u6587\\uff1a\\u7cfb\\u7edf\""},
        {"é", "\"\\u00e9\""},
        {"\xF0\x9F\x98\x80 \xF0\x90\x90\x80", "\"\\ud83d\\ude00 \\ud801\\udc00\""},  // pairs beyond U+FFFF
        {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
        {"a\r\nb\tc", "\"a\\r\\nb\\tc\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {std::string("\0", 1), "\"\\u0000\""},
        {"bad \xC3 byte", "\"bad \\ufffd byte\""},      // cut short
        {"\xE4\xB8", "\"\\ufffd\\ufffd\""},             // cut at the end
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(Json(c.text).dump(), c.json) << c.text;

    Json doc = Json::object();
    doc.set("n", 3);
    // set returns the value it stored, so the element can be pushed onto the array where it now
    // lives.
    doc.set("list", Json::array()).push(true);
    // Setting a name again replaces the value and keeps its place, so n still comes first in the
    // text.
    doc.set("n", std::int64_t{-4});  // replaced where it is
    doc.set("none", Json());
    EXPECT_EQ(doc.dump(), "{\"n\":-4,\"list\":[true],\"none\":null}");
}

TEST(ConsoleWaitingThreads, WaitsForEveryWorkerStartedThroughIt) {
    fake::FakeHost fake;
    console::WaitingThreads threads(fake.threads());
    std::atomic<int> done{0};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(threads.start([&] {
            // The pause makes it very likely that all three are still at work when the wait
            // begins; without a real wait the count would be read too early.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++done;
        }));
    threads.waitForWorkers();
    EXPECT_EQ(done.load(), 3);
    // The threads are the fake's own, so they are also joined through it.
    fake.joinWorkers();
}

// ---- the verbs

TEST(ConsoleInfo, GivesThePagesTreeItemForItem) {
    // The window's page on one machine...
    fake::FakeHost window;
    // The machine must be complete before the window is shown, because showing it runs the
    // creation routine that fills the tree.
    testing::setCompleteMachine(window);
    ProgramState state;
    BoundEvents events{window.host(), state};
    ASSERT_TRUE(window.window().showStartWindow(kWindowDefinition, events));
    // Taken as the expected result: the console is compared with what the page shows and not with
    // a list kept in the test.
    const std::vector<TreeLine> page = window.controls().treeLines(ctl::树型框1);

    // ...and the console on the same machine.
    Console c;
    testing::setCompleteMachine(c.fake);
    const Outcome outcome = c.verb(console::runInfo);

    // Keeps the comparison from passing on a tree that was barely filled, where the loop below
    // would have little to compare.
    ASSERT_GT(page.size(), 16u);
    const Json& tree = outcome.result["tree"];
    ASSERT_EQ(tree.size(), page.size());
    for (std::size_t i = 0; i < page.size(); ++i) {
        EXPECT_EQ(tree[i]["depth"].number(), page[i].depth) << i;
        EXPECT_EQ(tree[i]["text"].text(), page[i].text) << i;
    }
    // The readable lines carry no line ends of their own. Joined with CR LF they must equal the
    // text treeText makes of the page's tree.
    std::string readable;
    for (const std::string& line : outcome.lines) readable += line + "\r\n";
    EXPECT_EQ(readable, treeText(page));
    EXPECT_EQ(outcome.exitCode, 0);
}

// A few of the program's services, each in a state the optimisation changes or keeps.
void someServices(fake::FakeServiceManager& services) {
    // The values in braces are the start type, whether the start is delayed, and whether the
    // service is running. Adding a name again sets its state anew, which the restore test makes
    // use of.
    services.addService("Alerter", {StartType::Manual, false, true});     // disable tier: changes
    services.addService("W32Time", {StartType::Disabled, false, false});  // disable tier: already so
    services.addService("Netman", {StartType::Automatic, true, true});    // manual tier: changes
    services.addService("Spooler", {StartType::Manual, false, false});    // automatic tier: changes
    services.addService("BITS", {StartType::Automatic, false, true});     // automatic tier: already so
}

// Makes the preview answer for the real run: the names it marks as changing are compared with
// those whose settings differ after the optimisation.
TEST(ConsoleServices, TheDryRunChangesNothingAndListsWhatTheRunThenChanges) {
    Console c;
    someServices(c.fake.serviceManager());

    const Outcome dry = c.verb(console::runOptimiseDryRun);
    EXPECT_EQ(dry.exitCode, 0);
    EXPECT_TRUE(c.fake.serviceManager().changes().empty());
    EXPECT_FALSE(c.fake.readFile(kRecord)) << "a dry run keeps no record";
    const Json& services = dry.result["services"];
    // The preview lists each service the optimisation knows, installed or not. Five exist here,
    // and one that does not, such as ALG, is listed with present set to false.
    ASSERT_EQ(services.size(), 79u);
    std::vector<std::string> changing;
    for (std::size_t i = 0; i < services.size(); ++i) {
        const Json& s = services[i];
        if (s["name"].text() == "Netman") {
            EXPECT_EQ(s["current"].text(), "auto");
            EXPECT_TRUE(s["delayed"].boolean());
            EXPECT_EQ(s["wanted"].text(), "demand");
        }
        if (s["name"].text() == "ALG") {
            EXPECT_FALSE(s["present"].boolean());
        }
        if (s["changes"].boolean()) changing.push_back(s["name"].text());
    }
    EXPECT_EQ(changing, (std::vector<std::string>{"Alerter", "Netman", "Spooler"}));
    EXPECT_EQ(dry.result["changes"].number(), 3);

    // Copied before the run, since the fake's own state is about to change.
    std::map<std::string, ServiceState> before;
    for (const char* key : {"Alerter", "W32Time", "Netman", "Spooler", "BITS"})
        before[key] = *c.fake.serviceManager().service(key);
    const console::Printed run = c.run({"services", "optimise"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    std::vector<std::string> changed;
    // Walks the preview's list and not the map, so that the names come in the preview's order and
    // the two vectors can be compared directly.
    for (std::size_t i = 0; i < services.size(); ++i) {
        const std::string name = services[i]["name"].text();
        const auto was = before.find(name);
        // Services that were never installed have no earlier state to compare.
        if (was == before.end()) continue;
        const ServiceState now = *c.fake.serviceManager().service(name);
        // Start type and delayed start are what the preview promises. Whether a service is running
        // is left out, because the run also stops some.
        if (now.startType != was->second.startType || now.delayed != was->second.delayed)
            changed.push_back(name);
    }
    EXPECT_EQ(changed, changing);
    EXPECT_EQ(c.fake.serviceManager().service("Netman")->startType, StartType::Manual);
    EXPECT_NE(run.out.find("清理完毕！请稍后重启您的计算机"), std::string::npos) << "the box became a line";
}

TEST(ConsoleServices, OptimiseThenRestoreRoundTrips) {
    Console c;
    someServices(c.fake.serviceManager());
    std::map<std::string, ServiceState> before;
    for (const char* key : {"Alerter", "W32Time", "Netman", "Spooler", "BITS"})
        before[key] = *c.fake.serviceManager().service(key);

    ASSERT_EQ(c.run({"services", "optimise"}).exitCode, 0);
    const Outcome record = c.verb(console::runRecord);
    EXPECT_EQ(record.result["status"].text(), "present");
    // The record keeps all five services found, including the two that needed no change. They
    // stand in the order of the optimisation's list: BITS before Spooler, although the fake was
    // given them the other way round.
    EXPECT_EQ(texts(record.result["services"], "name"),
              (std::vector<std::string>{"Alerter", "W32Time", "Netman", "BITS", "Spooler"}));

    const Outcome restore = c.verb(console::runRestore);
    EXPECT_EQ(restore.exitCode, 0);
    EXPECT_EQ(restore.result["failed"].size(), 0u);
    // Delayed start is compared too: Netman was automatic with a delay, and getting back a plain
    // automatic start would not be the earlier state.
    for (const auto& [key, state] : before) {
        const ServiceState now = *c.fake.serviceManager().service(key);
        EXPECT_EQ(now.startType, state.startType) << key;
        EXPECT_EQ(now.delayed, state.delayed) << key;
    }
    EXPECT_FALSE(c.fake.readFile(kRecord)) << "everything restored: the record is gone";
    // The record is gone by now, so this also fixes what a restore without one does: it exits with
    // 0.
    EXPECT_EQ(c.run({"services", "restore"}).exitCode, 0) << "nothing left to restore is no failure";
}

TEST(ConsoleServices, FailedActionsExitOneAndAreNamed) {
    Console c;
    someServices(c.fake.serviceManager());
    // Called for each service call; a value other than 0 is the error the call fails with, and 0
    // lets it go ahead. Setting Netman's start type and stopping Alerter are refused.
    c.fake.serviceManager().answer([](const fake::ServiceCall& call) -> std::uint32_t {
        if (call.kind == fake::ServiceCallKind::SetStartType && call.key == "Netman") return 5;
        if (call.kind == fake::ServiceCallKind::Stop && call.key == "Alerter")
            return 1051;  // a start type cannot show it
        return 0;
    });
    const Outcome outcome = c.verb(console::runOptimise);
    EXPECT_EQ(outcome.exitCode, 1);
    // Alerter counts as failed although its start type was changed, because its stop was refused.
    // Both lists follow the order of the run, so index 1 below is Netman with its error 5.
    EXPECT_EQ(texts(outcome.result["failed"], "name"), (std::vector<std::string>{"Alerter", "Netman"}));
    EXPECT_EQ(outcome.result["failed"][1]["error"].number(), 5);
    EXPECT_EQ(texts(outcome.result["failedSteps"], "service"),
              (std::vector<std::string>{"Alerter", "Netman"}));
    EXPECT_EQ(outcome.result["failedSteps"][0]["error"].number(), 1051);
    // W32Time is disabled and stopped already, BITS automatic: their steps are not asked, and are no failure.
    // 122 steps of the services not here, W32Time 2, Netman its start, BITS 1.
    EXPECT_EQ(outcome.result["alreadySo"].number(), 126);
}

// Today's Windows refuses changes to some services even to administrators: the restore converges all the
// same, and names what it could not put back with the refusal.
TEST(ConsoleServices, RestoreOnRefusingServicesPutsBackWhatDiffersAndNamesWhatIsRefused) {
    Console c;
    someServices(c.fake.serviceManager());
    ASSERT_EQ(c.run({"services", "optimise"}).exitCode, 0);
    fake::FakeServiceManager& services = c.fake.serviceManager();
    // Refused from here on and not sooner, so that the optimisation could still make its changes
    // and write its record.
    for (const char* key : {"Alerter", "W32Time", "Netman", "Spooler", "BITS"}) services.refuseChanges(key);
    // Alerter now matches the record without the restore's help. W32Time and BITS were never
    // changed, so just Netman and Spooler still differ.
    services.addService("Alerter", {StartType::Manual, false, true});  // as recorded again

    const Outcome refused = c.verb(console::runRestore);
    EXPECT_EQ(refused.exitCode, 1);
    // A refusal counts only where a change was needed. The other three refuse as well, but they
    // are not asked to change and come back as unchanged.
    EXPECT_EQ(texts(refused.result["failed"], "name"), (std::vector<std::string>{"Netman", "Spooler"}));
    EXPECT_EQ(refused.result["failed"][0]["error"].number(), 5);
    EXPECT_EQ(refused.result["unchanged"].size(), 3u) << "Alerter, W32Time, BITS: as recorded";
    // The record has shrunk to what is still to be put back, so a later restore takes up from
    // there.
    const std::string shown = c.run({"services", "record"}).out;
    EXPECT_EQ(shown.find("Alerter"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Netman"), std::string::npos) << shown;

    // Set by hand to the recorded state while changes are still refused. The next restore finds
    // nothing to do, succeeds and removes the record.
    services.addService("Netman", {StartType::Automatic, true, true});
    services.addService("Spooler", {StartType::Manual, false, false});
    const console::Printed converged = c.run({"services", "restore"});
    EXPECT_EQ(converged.exitCode, 0) << converged.out;
    EXPECT_FALSE(c.fake.readFile(kRecord)) << "everything as recorded: the record is gone";
}

TEST(ConsoleServices, AnErrorAfterServicesWereChangedExitsOne) {
    Console c;
    someServices(c.fake.serviceManager());
    ASSERT_EQ(c.run({"services", "optimise"}).exitCode, 0);
    // With deleting and replacing both failing, the record can neither be removed nor be
    // rewritten, though the services themselves are restored.
    c.fake.failCall(fake::HostCall::DeleteFile);  // the emptied record cannot go
    c.fake.failCall(fake::HostCall::ReplaceFile);
    const Outcome outcome = c.verb(console::runRestore);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.result["recordNotUpdated"].boolean());
    // No service failed, so the exit code of 1 above comes from the record alone.
    EXPECT_EQ(outcome.result["failed"].size(), 0u);
}

// Each verb gets a new Console with services, a list and a file that matches it, so there is
// something to change if the check were missing.
TEST(ConsoleExitCodes, MachineChangingVerbsNeedAnAdministratorAndChangeNothingWithoutOne) {
    const std::vector<std::vector<std::string>> lines = {
        {"services", "optimise"}, {"services", "restore"}, {"clean"}, {"updates", "install", "--all"}};
    for (const auto& line : lines) {
        Console c;
        c.administrator = false;
        someServices(c.fake.serviceManager());
        c.fake.writeFile(c.listPath(), "C:\\T\\*.tmp\n");
        c.fake.writeFile("C:\\T\\a.tmp", "x");
        std::vector<std::string> json = line;
        // Asked for as JSON so that the error can be matched by its fixed key instead of its
        // wording.
        json.push_back("--json");
        const console::Printed printed = c.run(json);
        // 3 is kept apart from 1, a run with failures, 2, a wrong command line, and 4, a job that
        // could not run.
        EXPECT_EQ(printed.exitCode, 3) << line[0];
        EXPECT_NE(printed.out.find("\"error\":\"needsAdministrator\""), std::string::npos) << printed.out;
        // The refusal comes before the first query to the service manager, not merely before the
        // first change.
        EXPECT_TRUE(c.fake.serviceManager().calls().empty());
        EXPECT_TRUE(c.fake.readFile("C:\\T\\a.tmp"));
    }
    // Looking needs no administrator.
    Console c;
    c.administrator = false;
    someServices(c.fake.serviceManager());
    EXPECT_EQ(c.run({"services", "optimise", "--dry-run"}).exitCode, 0);
    EXPECT_EQ(c.run({"services", "record"}).exitCode, 0);
}

TEST(ConsoleExitCodes, AJobThatCannotRunExitsFour) {
    struct Case {
        // The name does more than label the case: the loop reads it to choose the set-up.
        // "Untrusted" anywhere in it changes the folder's owner, "Runs" at its end holds the lock
        // elsewhere, and "WithoutTheServiceManager" at its end makes connecting fail. Renaming a
        // case can therefore change what it tests.
        const char* name;
        std::vector<std::string> line;
        // Tells whether a record file is written at all. Its content is chosen below and is well
        // formed for some cases.
        bool damagedRecord;
    } cases[] = {
        {"OptimiseOnADamagedRecord", {"services", "optimise"}, true},
        {"RestoreFromADamagedRecord", {"services", "restore"}, true},
        {"ShowADamagedRecord", {"services", "record"}, true},
        {"CleanWithoutItsList", {"clean"}, false},
        {"PreviewWithoutItsList", {"clean", "--dry-run"}, false},
        {"CleanWithAMissingNamedList", {"clean", "--list", "C:\\nowhere.edb"}, false},
        {"ScanWithoutAnUpdateAgent", {"updates", "scan"}, false},
        {"InstallWithoutAnUpdateAgent", {"updates", "install", "--all"}, false},
        {"OptimiseWithoutTheServiceManager", {"services", "optimise"}, false},
        {"DryRunWithoutTheServiceManager", {"services", "optimise", "--dry-run"}, false},
        {"OptimiseWhileAnotherRuns", {"services", "optimise"}, false},
        {"RestoreWhileAnotherRuns", {"services", "restore"}, true},
        {"RestoreWithoutARecordWhileAnotherRuns", {"services", "restore"}, false},
        {"OptimiseInAnUntrustedFolder", {"services", "optimise"}, true},
        {"RestoreFromAnUntrustedFolder", {"services", "restore"}, true},
        {"ShowAnUntrustedRecord", {"services", "record"}, true},
    };
    for (const Case& k : cases) {
        Console c;
        someServices(c.fake.serviceManager());
        const std::string_view name = k.name;
        // Cases about the lock or the folder get a complete record, so that nothing but the lock
        // or the owner can stop the verb. The others get one whose second line breaks off in the
        // middle of its start type.
        const std::string damaged = name.find("Untrusted") != std::string_view::npos || name.ends_with("Runs")
                                        ? "Alerter\tdemand\tno\trunning\t2026-12-13T04:05:06Z\n"
                                        : "Alerter\tdemand\tno\trunning\t2026-12-13T04:05:06Z\nW32Time\tau";
        if (k.damagedRecord) c.fake.writeFile(kRecord, damaged);
        // Acts as another run of the program that holds the lock; optimise and restore must both
        // give up, with or without a record.
        if (name.ends_with("Runs")) c.fake.serviceManager().holdLockElsewhere(true);
        if (name.find("Untrusted") != std::string_view::npos) {
            // Starts from the security that is accepted and changes the owner alone, so the case
            // turns on that single difference.
            PlaceSecurity planted = fake::FakeFiles::administratorsOwn();
            planted.ownerSid = "S-1-5-21-1-2-3-1001";
            c.fake.files().setSecurity("C:\\ProgramData\\Xiuling", planted);
        }
        if (std::string_view(k.name).ends_with("WithoutTheServiceManager"))
            c.fake.failCall(fake::HostCall::ConnectServiceManager);
        const console::Printed printed = c.run(k.line);
        EXPECT_EQ(printed.exitCode, 4) << k.name << "\n" << printed.out;
        // Asks about changes and not calls: unlike in the administrator test, a verb may have
        // looked at services before it gave up.
        EXPECT_TRUE(c.fake.serviceManager().changes().empty()) << k.name;
        if (k.damagedRecord) {
            // A record that cannot be used must stay byte for byte, since it may be the one copy
            // of the earlier settings.
            EXPECT_EQ(c.fake.readFile(kRecord), damaged) << k.name;
        }
    }
}

TEST(ConsoleClean, ThePreviewDeletesNothingAndTellsWhatTheCleanUpThenFrees) {
    Console c;
    c.fake.writeFile("C:\\T\\a.tmp", std::string(1536, 'x'));
    c.fake.writeFile("C:\\T\\b.tmp", std::string(512, 'x'));
    c.fake.writeFile("C:\\T\\one.bin", std::string(10, 'x'));
    c.fake.writeFile(c.listPath(), "C:\\T\\*.tmp\nC:\\T\\one.bin\nC:\\T\\gone.bin\n");

    // The preview is run twice, once through the command line and once as a value. Neither may
    // delete anything, or the real run below would free less than it should.
    const console::Printed dryText = c.run({"clean", "--dry-run"});
    EXPECT_EQ(dryText.exitCode, 0);
    const Outcome dry =
        c.verb([](console::Session& s) { return runClean(s, {.verb = Verb::Clean, .dryRun = true}); });
    EXPECT_TRUE(c.fake.readFile("C:\\T\\a.tmp") && c.fake.readFile("C:\\T\\one.bin"));
    EXPECT_EQ(texts(dry.result["entries"], "size"),
              (std::vector<std::string>{"2个文件，2 KB", "1个文件，10 B", "0个文件"}));
    EXPECT_EQ(dry.result["total"].text(), "可释放 2 KB（3个文件）");
    EXPECT_EQ(dry.result["list"].text(), c.listPath());

    // The same call without dryRun. Its sizes are worded as freed, and the entry for the missing
    // file says 0 B and not that it failed.
    const Outcome clean = c.verb([](console::Session& s) { return runClean(s, {.verb = Verb::Clean}); });
    EXPECT_EQ(clean.exitCode, 0);
    EXPECT_EQ(texts(clean.result["entries"], "size"),
              (std::vector<std::string>{"已释放 2 KB", "已释放 10 B", "已释放 0 B"}));
    EXPECT_EQ(clean.result["total"].text(), "共释放 2 KB");
    EXPECT_FALSE(c.fake.readFile("C:\\T\\a.tmp") || c.fake.readFile("C:\\T\\one.bin"));
}

TEST(ConsoleClean, ANamedListIsTheOneUsedAndWhatCouldNotGoIsNamed) {
    Console c;
    c.fake.writeFile("C:\\T\\a.tmp", "x");
    c.fake.writeFile("C:\\T\\ro.tmp", "x");
    c.fake.setAttributes("C:\\T\\ro.tmp", 1);  // read-only: cannot be deleted
    c.fake.writeFile("C:\\T\\keep.bin", "x");
    // The list beside the program names a different file, so keep.bin would vanish if --list were
    // ignored.
    c.fake.writeFile(c.listPath(), "C:\\T\\keep.bin\n");
    c.fake.writeFile("D:\\lists\\mine.edb", "C:\\T\\*.tmp\n");

    const Outcome outcome = c.verb([](console::Session& s) {
        return runClean(s, {.verb = Verb::Clean, .list = "D:\\lists\\mine.edb"});
    });
    // One of the two matching files is read-only and stays, which is enough to make the exit code
    // 1 although a.tmp was deleted.
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.result["list"].text(), "D:\\lists\\mine.edb");
    EXPECT_EQ(texts(outcome.result["failed"], "path"), (std::vector<std::string>{"C:\\T\\*.tmp"}));
    EXPECT_EQ(texts(outcome.result["failed"], "outcome"), (std::vector<std::string>{"1个文件无法清除"}));
    EXPECT_TRUE(c.fake.readFile("C:\\T\\keep.bin")) << "the list beside the program was not used";
    EXPECT_FALSE(c.fake.readFile("C:\\T\\a.tmp"));
}

TEST(ConsoleClean, AnEntryThatLeftFilesFailsWhateverElseItSays) {
    // Mixed outcomes: files left beside protected ones (those directly in the profile's folder), files gone
    // beside a folder that could not be read.
    Console c;
    // These lie directly in the profile's folder, which is protected; the two below AppData may be
    // deleted but are read-only. One pattern thus meets both kinds.
    for (const char* name : {"p1", "p2", "p3"})
        c.fake.writeFile(std::string("C:\\Users\\bob\\") + name + ".tmp", "x");
    for (const char* name : {"ro1", "ro2"}) {
        const std::string path = std::string("C:\\Users\\bob\\AppData\\") + name + ".tmp";
        c.fake.writeFile(path, "x");
        c.fake.setAttributes(path, 1);  // read-only: cannot be deleted
    }
    c.fake.writeFile("C:\\Cache\\a.tmp", "x");
    c.fake.writeFile("C:\\Cache\\locked\\b.tmp", "x");
    // Fails for this one folder, so the file inside is never seen and appears in no count.
    c.fake.failCall(fake::HostCall::ListFolder, [](std::string_view f) { return f.ends_with("locked"); });
    c.fake.writeFile("C:\\Only\\p.tmp", "x");
    // The word after the tab makes the pattern reach into subfolders. Without it neither the files
    // in AppData nor the locked folder would be met.
    c.fake.writeFile(c.listPath(), "C:\\Users\\bob\\*.tmp\t递归\nC:\\Cache\\*.tmp\t递归\nC:\\Only\\p.tmp\n");

    const Outcome outcome = c.verb([](console::Session& s) { return runClean(s, {.verb = Verb::Clean}); });
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(texts(outcome.result["entries"], "outcome"),
              (std::vector<std::string>{"2个文件无法清除，3个文件受保护", "全部清除，1个文件夹无法读取",
                                        "清除完毕"}));
    // The second entry deleted each file it saw, yet it counts as failed, because a folder it
    // could not read may hold more.
    EXPECT_EQ(texts(outcome.result["failed"], "path"),
              (std::vector<std::string>{"C:\\Users\\bob\\*.tmp", "C:\\Cache\\*.tmp"}));
    const Json& mixed = outcome.result["failed"][0];
    // None deleted, two left, three protected: protected files have a count of their own and are
    // not added to those left.
    EXPECT_EQ(std::tuple(mixed["deleted"].number(), mixed["left"].number(), mixed["protected"].number()),
              std::tuple(0, 2, 3));
    EXPECT_EQ(outcome.result["failed"][1]["unreadableFolders"].number(), 1);
    EXPECT_EQ(outcome.result["entries"][2]["deleted"].number(), 1);
    EXPECT_EQ(outcome.result["entries"][2]["freed"].number(), 1);
}

TEST(ConsoleIcons, TheRepairPutsTheSettingBackAndSaysSo) {
    Console c;
    // The repair changes this value and then writes the old one back, so it must end as it began.
    c.fake.setRegistryValue("Control Panel\\desktop\\WindowMetrics\\Shell Icon Size", "32");
    const console::Printed printed = c.run({"icons", "repair", "--json"});
    EXPECT_EQ(printed.exitCode, 0);
    EXPECT_NE(printed.out.find("\"repaired\":true"), std::string::npos) << printed.out;
    EXPECT_NE(printed.out.find("\"status\":\"repaired\""), std::string::npos) << printed.out;
    EXPECT_NE(printed.out.find("\"text\":\"\\u4fee\\u590d\\u5b8c\\u6bd5\\uff01\""), std::string::npos)
        << printed.out;
    EXPECT_EQ(c.fake.registryValue("Control Panel\\desktop\\WindowMetrics\\Shell Icon Size"), "32");
    // The value reads 32 again at the end and would do so had nothing been written, so the
    // broadcasts are what shows that the repair did its work.
    EXPECT_EQ(c.fake.broadcasts().size(), 2u);

    // Decided by what happened, whatever the box says.
    struct Case {
        const char* name;
        // Counts writes to the registry from 1. Failing the first means the setting was never
        // changed; failing the second means it was changed and could not be put back.
        int failingWrite;  // 1: the bump, 2: the restore
        const char* status;
    } cases[] = {{"CouldNotChange", 1, "couldNotChange"}, {"RestoreFailed", 2, "restoreFailed"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Console failing;
        auto writes = std::make_shared<int>(0);  // conditions are copied per call: the count is shared
        // Each write raises the shared count, and the condition holds for just the chosen one. k
        // is captured by copy, so the condition keeps its own case.
        failing.fake.failCall(fake::HostCall::WriteValue,
                              [writes, k](std::string_view) { return ++*writes == k.failingWrite; });
        const console::Printed printed = failing.run({"icons", "repair", "--json"});
        EXPECT_EQ(printed.exitCode, 1);
        EXPECT_NE(printed.out.find(std::string("\"status\":\"") + k.status + "\""), std::string::npos)
            << printed.out;
    }
}

struct ConsoleUpdates : ::testing::Test {
    Console c;
    void SetUp() override {
        // Three missing updates, of which the first alone is preselected and has a size. The
        // driver's title holds no KB number, which tests the other way of naming an update.
        test::installAgent(c.fake, {{.title = "安全更新 (KB101)",
                                     .description = "一",
                                     .size = Variant::ofDouble(2048),
                                     .autoSelect = true,
                                     .bundle = {{"http://u.test/a/KB101.exe"}},
                                     .files = {{"http://u.test/a/KB101.exe", "body"}}},
                                    {.title = "Update for Windows (KB202)",
                                     .description = "二",
                                     .bundle = {{"http://u.test/b/KB202.exe"}},
                                     .files = {{"http://u.test/b/KB202.exe", "body"}}},
                                    {.title = "Driver",
                                     .bundle = {{"http://u.test/c/driver.msi"}},
                                     .files = {{"http://u.test/c/driver.msi", "body"}}}});
        for (const char* url :
             {"http://u.test/a/KB101.exe", "http://u.test/b/KB202.exe", "http://u.test/c/driver.msi"})
            c.fake.setResponse(url, {.contentLength = 4, .chunks = {"body"}});
        c.fake.onRun([](const RunRequest&) { return RunResult{true, 0, 0}; });
    }
    // Workers must be done before the fixture and its fake are destroyed.
    void TearDown() override { c.fake.joinWorkers(); }
    // Takes the command by value and fills in the verb, so the tests write no more than which
    // updates they choose.
    Outcome install(Command command) {
        command.verb = Verb::UpdatesInstall;
        return c.verb([&](console::Session& s) { return runUpdateInstall(s, command); });
    }
};

TEST_F(ConsoleUpdates, TheScanListsEachMissingUpdateWithItsId) {
    const Outcome outcome = c.verb(console::runUpdateScan);
    EXPECT_EQ(outcome.exitCode, 0);
    // The id is the KB number found in the title. The driver has none, so the file name from its
    // address takes that place.
    EXPECT_EQ(texts(outcome.result["updates"], "id"),
              (std::vector<std::string>{"KB101", "KB202", "driver.msi"}));
    // The size of 2048 bytes the agent reported, worded as 2 KB.
    EXPECT_EQ(outcome.result["updates"][0]["size"].text(), "2 KB");
    EXPECT_TRUE(outcome.result["updates"][0]["selected"].boolean());
    EXPECT_EQ(outcome.result["status"].text(), "扫描完毕，共有3个可用更新！");
    // A scan looks and does not install.
    EXPECT_TRUE(c.fake.processRuns().empty());
}

TEST_F(ConsoleUpdates, InstallsTheChosenUpdatesOnly) {
    // The first id is in lower case, the second a file name, and the third belongs to no update
    // found. An unknown id is listed under notMissing and does not spoil the exit code, as the
    // update may be installed already.
    const Outcome outcome = install({.ids = {"kb202", "driver.msi", "KB999"}});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(texts(outcome.result["installed"], "id"), (std::vector<std::string>{"KB202", "driver.msi"}));
    EXPECT_EQ(texts(outcome.result["notMissing"]), (std::vector<std::string>{"KB999"}));
    // Checked before the first run is looked at by index; KB101 was missing too but was not
    // chosen.
    ASSERT_EQ(c.fake.processRuns().size(), 2u);
    EXPECT_NE(c.fake.processRuns()[0].commandLine.find("KB202.exe"), std::string::npos);
}

TEST_F(ConsoleUpdates, AnUnsignedOrFailingInstallerExitsOneAndSaysWhich) {
    // Set before the download exists: the fake keeps signatures by path, and this is where the
    // file for KB101 will be saved.
    c.fake.files().setSignature("C:\\TEMP\\KB101.exe", {.status = 0x800B0100});  // no signature
    // Three updates fail at three different stages: KB101 at its signature, KB202 at the download
    // and the driver in its installer, which exits with 1603.
    c.fake.onRun([](const RunRequest& r) {
        return RunResult{true, r.commandLine.find("driver") != std::string::npos ? 1603u : 0u, 0};
    });
    // Replaces the good answer from SetUp for this one address.
    c.fake.setResponse("http://u.test/b/KB202.exe", {.status = 404, .chunks = {"no"}});
    const Outcome outcome = install({.all = true});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(texts(outcome.result["installed"], "id"), (std::vector<std::string>{}));
    const Json& failed = outcome.result["failed"];
    EXPECT_EQ(texts(failed, "id"), (std::vector<std::string>{"KB101", "KB202", "driver.msi"}));
    EXPECT_EQ(texts(failed[0]["reasons"]), (std::vector<std::string>{"未签名"}));
    // One failure can carry several reasons, kept in order: first the download, then what went
    // wrong with it.
    EXPECT_EQ(texts(failed[1]["reasons"]), (std::vector<std::string>{"下载失败", "不能打开该URL!"}));
    EXPECT_EQ(texts(failed[2]["reasons"]), (std::vector<std::string>{"安装程序退出码1603"}));
    EXPECT_EQ(c.fake.processRuns().size(), 1u) << "only the trusted download ran";
    EXPECT_FALSE(c.fake.readFile("C:\\TEMP\\KB101.exe")) << "the unsigned file does not stay";
    // An exit code that means failure must not be taken as a wish to restart.
    EXPECT_FALSE(outcome.result["rebootRequired"].boolean());
}

// Windows must restart: an installer that says so, an update the agent installed that needs it, or a machine
// that already waited for one when the scan asked.
TEST_F(ConsoleUpdates, TheJsonSaysWhenWindowsMustRestart) {
    // 3010 is the Windows installer's code for success with a restart needed, so the update is
    // listed as installed and the exit code stays 0.
    c.fake.onRun([](const RunRequest& r) {
        return RunResult{true, r.commandLine.find("KB101") != std::string::npos ? 3010u : 0u, 0};
    });
    Outcome outcome = install({.ids = {"KB101", "KB202"}});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.result["rebootRequired"].boolean());
    // The flag is kept for each update as well as for the whole run; KB202 ended with 0 and does
    // not ask for a restart.
    EXPECT_TRUE(outcome.result["installed"][0]["rebootRequired"].boolean());
    EXPECT_FALSE(outcome.result["installed"][1]["rebootRequired"].boolean());
    EXPECT_NE(outcome.result["status"].text().find(kRestartNeededText), std::string::npos);

    // A machine of its own, without the fixture's three updates, for the case where the restart
    // was due before the scan.
    Console pending;
    test::FakeAgent agent =
        test::installAgent(pending.fake, {{.title = "KB1", .bundle = {{"http://u.test/KB1.psf"}}}});
    // The agent reads its script when it is asked, so it can still be altered after it was
    // installed.
    agent.script->restartPending = true;
    outcome = pending.verb(console::runUpdateScan);
    EXPECT_TRUE(outcome.result["rebootRequired"].boolean());
    EXPECT_EQ(outcome.result["status"].text(),
              "扫描完毕，共有1个可用更新！" + std::string(kRestartPendingText));
    EXPECT_EQ(outcome.lines.back(), "需要重新启动计算机");
}

TEST_F(ConsoleUpdates, AnUpdateTheAgentInstallsCountsAsInstalled) {
    Console agentOnly;
    test::FakeAgent agent = test::installAgent(
        agentOnly.fake, {{.title = "累积更新 (KB303)",
                          .autoSelect = true,
                          .bundle = {{"http://u.test/KB303.cab", "http://u.test/KB303.psf"}}}});
    agent.script->rebootRequired = true;
    Command command{.verb = Verb::UpdatesInstall, .all = true};
    const Outcome outcome = agentOnly.verb([&](console::Session& s) { return runUpdateInstall(s, command); });
    // TearDown joins the workers of the fixture's own console; this second one has to be joined
    // here.
    agentOnly.fake.joinWorkers();
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(texts(outcome.result["installed"], "id"), (std::vector<std::string>{"KB303"}));
    EXPECT_TRUE(outcome.result["rebootRequired"].boolean());
    EXPECT_EQ(agent.script->installs, (std::vector<std::string>{"累积更新 (KB303)"}));
    // The agent did the work, so no process was started, and the update still counts as installed.
    EXPECT_TRUE(agentOnly.fake.processRuns().empty());
}

}  // namespace
}  // namespace xl
