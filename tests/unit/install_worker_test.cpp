// The installation worker on a real thread, started by the scan button as a user starts it: rows walked in
// order, only trusted and complete downloads installed, failures counted, and the program ending in the
// middle of a run.
#include "patches/install_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "app/entry.h"
#include "fake_update_agent.h"
#include "patch_page_fixture.h"
#include "patches/scan.h"

namespace xl {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kFinal = "补丁安装完毕,请尽快重新启动您的计算机.";
const std::string kTemp = "C:\\TEMP\\";

struct Row {
    std::string url;
    bool checked = true;
};

// Polls `condition` until it holds or two seconds have passed.
bool waitFor(const std::function<bool()>& condition) {
    for (auto end = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < end;) {
        if (condition()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return condition();
}

struct PatchInstall : test::PatchPage {
    // The records of a scan and their rows, as the scan leaves them; the agent lists the same updates (T1,
    // T2,
    // ... of one file each), and knows the file behind each address as what serve() serves there.
    void rows(const std::vector<Row>& rows) {
        state.g_patchRecords.clear();
        listed.clear();
        fake.controls().reportDeleteAllRows(ctl::列表框_漏洞显示);
        for (const Row& r : rows) {
            const std::string title = "T" + std::to_string(listed.size() + 1);
            state.g_patchRecords.push_back({.title = title, .downloadUrl = r.url});
            listed.push_back({.title = title, .bundle = {{r.url}}});
            int row = fake.controls().reportInsertRow(ctl::列表框_漏洞显示, title);
            fake.controls().reportSetCheckState(ctl::列表框_漏洞显示, row, r.checked ? 1 : 0);
        }
        state.g_patchCount = static_cast<int>(rows.size());
    }
    void serve(std::string_view url, std::string body) {
        auto length = static_cast<std::uint32_t>(body.size());
        for (test::FakeUpdate& u : listed)
            for (const auto& member : u.bundle)
                for (const std::string& a : member)
                    if (a == url) u.files.emplace(a, body);
        fake.setResponse(url, {.contentLength = length, .chunks = {std::move(body)}});
    }
    // The agent as the rows and the served files describe it; install() makes it when no test did.
    test::FakeAgent& agent() {
        if (!madeAgent) madeAgent = test::installAgent(fake, listed);
        return *madeAgent;
    }
    // A click on "下载并安装", then the run to its end.
    void install() {
        agent();
        fake.controls().setCaption(ctl::按钮_检测漏洞, "下载并安装");
        fake.click("按钮_检测漏洞");
        fake.joinWorkers();
    }
    std::vector<test::FakeUpdate> listed;
    std::optional<test::FakeAgent> madeAgent;
    std::vector<std::string> urlsOpened() const {
        std::vector<std::string> out;
        for (const auto& o : fake.urlOpens()) out.push_back(o.url);
        return out;
    }
    std::vector<std::string> commandLines() const {
        std::vector<std::string> out;
        for (const RunRequest& r : fake.processRuns()) out.push_back(r.commandLine);
        return out;
    }
    std::vector<std::string> statusTexts() const { return fake.control(ctl::标签_状态).captionWrites; }
    bool allPatchControls(bool disabled) const {
        for (ControlId c : kPatchControls)
            if (fake.control(c).disabled != disabled) return false;
        return true;
    }
    // Every file under the fake's drives, as Windows paths below the root.
    std::set<std::string> allFiles() const {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(fake.root()))
            if (e.is_regular_file()) out.insert(std::filesystem::relative(e.path(), fake.root()).string());
        return out;
    }
};

// A page of its own for each case of a table.
struct FreshPage final : PatchInstall {
    void TestBody() override {}
};

TEST_F(PatchInstall, DownloadsAndInstallsTheCheckedRowsInRowOrder) {
    rows({{"http://u.test/a/KB1.exe", false},
          {"http://u.test/b/KB2.exe"},
          {"http://u.test/c/KB3.msu", false},
          {"http://u.test/d/KB4.exe", false},
          {"http://u.test/e/KB5.msu?mirror=2"}});
    for (int i = 1; i <= 5; ++i) serve(state.g_patchRecords[i - 1].downloadUrl, "body" + std::to_string(i));
    std::vector<std::string> seenAtRun;
    bool greyDuringRun = true, heldDuringRun = true;
    fake.onRun([&](const RunRequest& r) {
        std::string name = r.commandLine.find("KB2") != std::string::npos ? "KB2.exe" : "KB5.msu";
        seenAtRun.push_back(fake.readFile(kTemp + name).value_or("<none>"));
        greyDuringRun = greyDuringRun && allPatchControls(true);
        // Nobody can swap the checked file or the folder before the installer has read it.
        heldDuringRun = heldDuringRun && fake.held(kTemp + name) && fake.held("C:\\TEMP");
        return RunResult{true, 0, 0};
    });

    install();

    EXPECT_EQ(urlsOpened(),
              (std::vector<std::string>{"http://u.test/b/KB2.exe", "http://u.test/e/KB5.msu?mirror=2"}));
    EXPECT_EQ(commandLines(),
              (std::vector<std::string>{
                  "\"C:\\TEMP\\KB2.exe\" /passive /norestart",
                  "\"C:\\windows\\system32\\wusa.exe\" \"C:\\TEMP\\KB5.msu\" /quiet /norestart"}));
    EXPECT_EQ(fake.processRuns()[0].application, "C:\\TEMP\\KB2.exe");
    EXPECT_TRUE(fake.processRuns()[0].hidden && fake.processRuns()[0].wait);
    EXPECT_EQ(seenAtRun, (std::vector<std::string>{"body2", "body5"}));  // complete before it runs
    EXPECT_TRUE(greyDuringRun);
    EXPECT_TRUE(heldDuringRun);
    EXPECT_FALSE(fake.held(kTemp + "KB2.exe") || fake.held("C:\\TEMP"));  // released after each row
    EXPECT_EQ(fake.readFile(kTemp + "KB2.exe"), "body2");                 // the installers stay in the folder
    // Row numbers count all rows, checked or not.
    EXPECT_EQ(statusTexts(), (std::vector<std::string>{
                                 "正在下载第2/5个\r\n已完成:0 KB(共0 KB),速度:0 KB/s",
                                 "正在安装第2个补丁...",
                                 "正在下载第5/5个\r\n已完成:0 KB(共0 KB),速度:0 KB/s",
                                 "正在安装第5个补丁...",
                                 std::string(kFinal),
                             }));
    EXPECT_TRUE(list().rows.empty());
    EXPECT_EQ(state.g_patchRecords.size(), 5u);  // the next scan replaces them
    EXPECT_EQ(scanCaption(), "检测系统漏洞");
    EXPECT_TRUE(allPatchControls(false));
    EXPECT_FALSE(state.workerRunning);
    EXPECT_TRUE(fake.messageBoxes().empty());
    EXPECT_TRUE(fake.openInternetHandles().empty());
}

TEST_F(PatchInstall, NoCheckedRowStillEndsTheRun) {
    rows({{"http://u.test/a/KB1.exe", false}, {"http://u.test/b/KB2.exe", false}});
    serve("http://u.test/a/KB1.exe", "x");
    install();
    EXPECT_TRUE(fake.urlOpens().empty());
    EXPECT_TRUE(fake.processRuns().empty());
    EXPECT_TRUE(list().rows.empty());
    EXPECT_EQ(status(), kFinal);
    EXPECT_EQ(scanCaption(), "检测系统漏洞");
    EXPECT_TRUE(allPatchControls(false));
}

TEST_F(PatchInstall, FailedRowsInstallNothingLeaveNothingBehindAndAreCounted) {
    rows({
        {"http://u.test/404/KB404.exe"},       // error page: never saved
        {"http://u.test/cut/KBcut.exe"},       // connection dropped mid-body
        {"http://u.test/sig/KBunsigned.exe"},  // fails the signature check
        {"http://u.test/..%2F..%2Fevil.exe"},  // no plain file name
        {"http://u.test/docs/readme.txt"},     // no installer for the type: the agent installs it
        {"http://u.test/run/KB1603.exe"},      // the installer fails
        {"http://u.test/run/KB3010.msi"},      // installed, restart needed
        {"http://u.test/run/KB0.cab"},         // installed
        {"http://u.test/unchecked/KBx.exe", false},
    });
    fake.writeFile(kTemp + "KB404.exe", "stale file of an earlier run");
    fake.setResponse("http://u.test/404/KB404.exe", {.status = 404, .chunks = {"<html>not found</html>"}});
    fake.setResponse("http://u.test/cut/KBcut.exe",
                     {.contentLength = 1000, .chunks = {std::string(400, 'c')}});
    serve("http://u.test/sig/KBunsigned.exe", "MZ unsigned");
    fake.files().setSignature(kTemp + "KBunsigned.exe", {.status = 0x800B0100});  // TRUST_E_NOSIGNATURE
    serve("http://u.test/docs/readme.txt", "text");
    serve("http://u.test/run/KB1603.exe", "a");
    serve("http://u.test/run/KB3010.msi", "b");
    serve("http://u.test/run/KB0.cab", "c");
    serve("http://u.test/unchecked/KBx.exe", "d");
    fake.onRun([](const RunRequest& r) {
        std::uint32_t code = r.commandLine.find("KB1603") != std::string::npos   ? 1603
                             : r.commandLine.find("KB3010") != std::string::npos ? 3010
                                                                                 : 0;
        return RunResult{true, code, 0};
    });
    const std::set<std::string> before = allFiles();

    install();

    EXPECT_EQ(urlsOpened(),
              (std::vector<std::string>{"http://u.test/404/KB404.exe", "http://u.test/cut/KBcut.exe",
                                        "http://u.test/sig/KBunsigned.exe", "http://u.test/run/KB1603.exe",
                                        "http://u.test/run/KB3010.msi", "http://u.test/run/KB0.cab"}));
    ASSERT_EQ(commandLines().size(), 3u);
    EXPECT_NE(commandLines()[0].find("KB1603.exe"), std::string::npos);
    EXPECT_NE(commandLines()[1].find("msiexec.exe\" /i \"C:\\TEMP\\KB3010.msi\""), std::string::npos);
    EXPECT_NE(commandLines()[2].find("DISM.exe\" /Online /Add-Package"), std::string::npos);
    std::vector<std::string> boxes;
    for (const auto& b : fake.messageBoxes()) boxes.push_back(b.text);
    EXPECT_EQ(boxes, (std::vector<std::string>{"不能打开该URL!", "不能打开本地的文件!",
                                               std::string(kRestartNeededBox)}));
    EXPECT_EQ(madeAgent->script->installs, (std::vector<std::string>{"T5"}));

    // Only the complete, trusted downloads remain, all inside the folder.
    std::set<std::string> added;
    for (const std::string& f : allFiles())
        if (!before.count(f)) added.insert(f);
    EXPECT_EQ(added, (std::set<std::string>{"C/TEMP/KB0.cab", "C/TEMP/KB1603.exe", "C/TEMP/KB3010.msi"}));
    EXPECT_FALSE(fake.readFile(kTemp + "KB404.exe"));
    EXPECT_EQ(status(), std::string(kFinal) + std::string(kRestartNeededText) +
                            "其中5个补丁安装失败.第1个:下载失败.第2个:下载失败.第3个:未签名."
                            "第4个:不能打开本地的文件.第6个:安装程序退出码1603.");
    EXPECT_TRUE(list().rows.empty());
    EXPECT_TRUE(allPatchControls(false));
    EXPECT_TRUE(fake.openInternetHandles().empty());
}

TEST_F(PatchInstall, AFolderThatLeadsElsewhereGetsNothing) {
    // C:\TEMP made beforehand as a link to another folder: the rows fail as if the file could not be opened,
    // and nothing is fetched or written.
    fake.makeDirectory("C:\\Windows\\System32");
    std::filesystem::create_directory_symlink(fake.localPath("C:\\Windows\\System32"),
                                              fake.localPath("C:\\TEMP"));
    rows({{"http://u.test/a/KB1.exe"}, {"http://u.test/b/KB2.exe"}});
    serve("http://u.test/a/KB1.exe", "a");
    serve("http://u.test/b/KB2.exe", "b");
    const std::set<std::string> before = allFiles();

    install();

    EXPECT_TRUE(fake.urlOpens().empty());
    EXPECT_TRUE(fake.processRuns().empty());
    EXPECT_EQ(allFiles(), before);
    EXPECT_EQ(fake.messageBoxes().size(), 2u);
    EXPECT_EQ(fake.messageBoxes()[0].text, "不能打开本地的文件!");
    EXPECT_EQ(status(),
              std::string(kFinal) + "其中2个补丁安装失败.第1个:不能打开本地的文件.第2个:不能打开本地的文件.");
}

TEST_F(PatchInstall, ADownloadThatCannotBeHeldIsNotRun) {
    // Someone still writes to the file, or swapped in a link: it is neither checked nor run, and it goes.
    rows({{"http://u.test/a/KB1.exe"}});
    serve("http://u.test/a/KB1.exe", "a");
    fake.failCall(fake::HostCall::HoldUnchanged);
    install();
    EXPECT_TRUE(fake.processRuns().empty());
    EXPECT_FALSE(fake.readFile(kTemp + "KB1.exe"));
    EXPECT_EQ(status(), std::string(kFinal) + "其中1个补丁安装失败.第1个:文件正被改动.");
}

TEST_F(PatchInstall, TwoRowsWithTheSameFileNameInstallOneAfterTheOther) {
    rows({{"http://u.test/a/KB.exe"}, {"http://mirror.test/b/KB.exe"}});
    serve("http://u.test/a/KB.exe", "first");
    serve("http://mirror.test/b/KB.exe", "second");
    std::vector<std::string> seenAtRun;
    fake.onRun([&](const RunRequest&) {
        seenAtRun.push_back(fake.readFile(kTemp + "KB.exe").value_or("<none>"));
        return RunResult{true, 0, 0};
    });
    install();
    EXPECT_EQ(seenAtRun, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(status(), kFinal);
}

TEST_F(PatchInstall, OneWorkerAtATime) {
    rows({{"http://u.test/a/KB1.exe"}});
    std::atomic<bool> downloading = false, release = false;
    fake::FakeResponse slow{.contentLength = 2, .chunks = {"a", "b"}};
    slow.onRead = [&](std::size_t) {
        downloading = true;
        waitFor([&] { return release.load(); });
    };
    fake.setResponse("http://u.test/a/KB1.exe", slow);
    listed[0].files["http://u.test/a/KB1.exe"] = "ab";
    agent();
    fake.controls().setCaption(ctl::按钮_检测漏洞, "下载并安装");
    fake.click("按钮_检测漏洞");
    ASSERT_TRUE(waitFor([&] { return downloading.load(); }));

    // The button is grey, so a user's click does not arrive; a click that reached the routine anyway
    // starts nothing, and the timer keeps running on the window's thread meanwhile.
    EXPECT_TRUE(scanDisabled());
    onScanButtonClick(fake.host(), state);
    fake.advance(600);
    release = true;
    fake.joinWorkers();

    EXPECT_EQ(fake.internetOpens().size(), 1u);
    EXPECT_EQ(fake.processRuns().size(), 1u);
    EXPECT_EQ(status(), kFinal);
    EXPECT_FALSE(state.workerRunning);
}

// The fake's controls, with a user who clicks the scan button the moment it is enabled again.
struct ClickWhenScanReturns final : Controls {
    Controls& inner;
    std::function<void()> click;
    ClickWhenScanReturns(Controls& i, std::function<void()> c) : inner(i), click(std::move(c)) {}

    void setDisabled(ControlId control, bool disabled) override {
        inner.setDisabled(control, disabled);
        if (control == ctl::按钮_检测漏洞 && !disabled) click();
    }
    std::string caption(ControlId c) override { return inner.caption(c); }
    void setCaption(ControlId c, std::string_view t) override { inner.setCaption(c, t); }
    int selectedPage(ControlId c) override { return inner.selectedPage(c); }
    void setProgress(ControlId c, int p) override { inner.setProgress(c, p); }
    void listBoxAdd(ControlId c, std::string_view t) override { inner.listBoxAdd(c, t); }
    void reportAddColumn(ControlId c, std::string_view t, int w) override { inner.reportAddColumn(c, t, w); }
    int reportRowCount(ControlId c) override { return inner.reportRowCount(c); }
    int reportInsertRow(ControlId c, std::string_view t) override { return inner.reportInsertRow(c, t); }
    void reportSetCell(ControlId c, int r, int k, std::string_view t) override {
        inner.reportSetCell(c, r, k, t);
    }
    int reportCheckState(ControlId c, int r) override { return inner.reportCheckState(c, r); }
    void reportSetCheckState(ControlId c, int r, int s) override { inner.reportSetCheckState(c, r, s); }
    void reportDeleteAllRows(ControlId c) override { inner.reportDeleteAllRows(c); }
    TreeItem treeAddItem(ControlId c, TreeItem p, std::string_view t) override {
        return inner.treeAddItem(c, p, t);
    }
    std::vector<TreeLine> treeLines(ControlId c) override { return inner.treeLines(c); }
    int gridRowCount(ControlId c) override { return inner.gridRowCount(c); }
    void setGridRowCount(ControlId c, int r) override { inner.setGridRowCount(c, r); }
    std::string gridCell(ControlId c, int r, int k) override { return inner.gridCell(c, r, k); }
    void setGridCell(ControlId c, int r, int k, std::string_view t) override {
        inner.setGridCell(c, r, k, t);
    }
    void setGridCurrentCell(ControlId c, int r, int k) override { inner.setGridCurrentCell(c, r, k); }
    int gridCurrentRow(ControlId c) override { return inner.gridCurrentRow(c); }
    bool checked(ControlId c) override { return inner.checked(c); }
    void setChecked(ControlId c, bool on) override { inner.setChecked(c, on); }
};

TEST_F(PatchInstall, AScanClickTheMomentTheButtonReturnsScans) {
    rows({{"http://u.test/a/KB1.exe"}});
    serve("http://u.test/a/KB1.exe", "a");
    listed.push_back({.title = "KB9", .bundle = {{"http://u.test/kb9.exe"}}});
    agent();
    bool clicked = false;
    ClickWhenScanReturns controls(fake.controls(), [&] {
        if (std::exchange(clicked, true)) return;
        onScanButtonClick(fake.host(), state);  // as the window delivers the click
    });
    Host host = fake.host();
    Host worker{host.window,   controls,       host.dialogs,        host.files,      host.database,
                host.registry, host.processes, host.system,         host.automation, host.wmi,
                host.internet, host.threads,   host.serviceManager, host.profiles};

    state.workerRunning = true;  // as the install click leaves it for the worker it starts
    installCheckedPatches(worker, state);

    ASSERT_TRUE(clicked);
    EXPECT_EQ(fake.processRuns().size(), 1u);
    // The click found the run over: it scanned.
    EXPECT_EQ(status(), "扫描完毕，共有2个可用更新！");
    ASSERT_EQ(state.g_patchRecords.size(), 2u);
    EXPECT_EQ(state.g_patchRecords[1].title, "KB9");
    EXPECT_FALSE(state.workerRunning);
}

TEST_F(PatchInstall, AScanClickWhileTheWorkerRunsScansNothing) {
    rows({{"http://u.test/a/KB1.exe"}, {"http://u.test/b/KB2.exe"}});
    serve("http://u.test/a/KB1.exe", "a");
    serve("http://u.test/b/KB2.exe", "b");
    test::installAgent(fake, {{.title = "KB9", .bundle = {{"http://u.test/kb9.exe"}}}});
    fake.onRun([&](const RunRequest& r) {
        if (r.commandLine.find("KB1") != std::string::npos) {
            // The button reads "检测系统漏洞" (as the timer may set it) and a click reaches the routine
            // anyway.
            fake.controls().setCaption(ctl::按钮_检测漏洞, "检测系统漏洞");
            onScanButtonClick(fake.host(), state);
        }
        return RunResult{true, 0, 0};
    });
    install();

    // The records the worker reads stayed; both rows were installed; the scan never asked the agent.
    EXPECT_EQ(urlsOpened(), (std::vector<std::string>{"http://u.test/a/KB1.exe", "http://u.test/b/KB2.exe"}));
    EXPECT_EQ(fake.processRuns().size(), 2u);
    ASSERT_EQ(state.g_patchRecords.size(), 2u);
    EXPECT_EQ(state.g_patchRecords[1].downloadUrl, "http://u.test/b/KB2.exe");
    EXPECT_EQ(status(), kFinal);
}

TEST_F(PatchInstall, ANameTooLongToStartIsNotFetchedAndAnInstallerThatCannotStartLeavesNoFile) {
    const std::string longName = std::string(248, 'x') + ".exe";  // C:\TEMP\ + 252: 260 characters
    rows({{"http://u.test/a/" + longName}, {"http://u.test/b/KB2.exe"}});
    serve("http://u.test/a/" + longName, "a");
    serve("http://u.test/b/KB2.exe", "b");
    fake.onRun([](const RunRequest&) { return RunResult{false, 0, 2}; });  // ERROR_FILE_NOT_FOUND
    install();

    EXPECT_EQ(urlsOpened(), (std::vector<std::string>{"http://u.test/b/KB2.exe"}));
    ASSERT_EQ(fake.messageBoxes().size(), 1u);
    EXPECT_EQ(fake.messageBoxes()[0].text, "不能打开本地的文件!");
    EXPECT_EQ(fake.processRuns().size(), 1u);
    EXPECT_FALSE(fake.readFile(kTemp + longName));
    EXPECT_FALSE(fake.readFile(kTemp + "KB2.exe"));  // downloaded, but never started: it goes
    EXPECT_EQ(status(), std::string(kFinal) +
                            "其中2个补丁安装失败.第1个:不能打开本地的文件.第2个:安装程序无法启动(错误2).");
}

TEST_F(PatchInstall, ClosingTheWindowBetweenRowsStopsTheRun) {
    rows({{"http://u.test/a/KB1.exe"}, {"http://u.test/b/KB2.exe"}});
    serve("http://u.test/a/KB1.exe", "a");
    serve("http://u.test/b/KB2.exe", "b");
    fake.onRun([&](const RunRequest&) {
        fake.close();  // while the first installer runs
        return RunResult{true, 0, 0};
    });
    install();
    EXPECT_EQ(urlsOpened(), (std::vector<std::string>{"http://u.test/a/KB1.exe"}));
    EXPECT_EQ(fake.processRuns().size(), 1u);
    EXPECT_EQ(list().rows.size(), 2u);  // a closing window is not touched any more
    EXPECT_NE(status(), kFinal);
    EXPECT_FALSE(state.workerRunning);
}

// A signature says who made a file, not that it is this update: a validly signed file that is not the one
// the agent's metadata names is refused before it runs, and deleted.
TEST_F(PatchInstall, OnlyTheUpdatesOwnFileRuns) {
    rows({{"http://u.test/a/KB1.exe"}, {"http://u.test/b/KB2.exe"}});
    serve("http://u.test/a/KB1.exe", "another signed installer");
    serve("http://u.test/b/KB2.exe", "the update's own");
    listed[0].files["http://u.test/a/KB1.exe"] = "the update's own installer";
    std::vector<std::size_t> copiesAtRun;
    fake.onRun([&](const RunRequest&) {
        copiesAtRun.push_back(madeAgent->script->copies.size());
        return RunResult{true, 0, 0};
    });
    install();

    const auto& copies = madeAgent->script->copies;
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].member, "member of T1");  // handed to the bundled update the file came from
    EXPECT_EQ(copies[0].paths, (std::vector<std::string>{kTemp + "KB1.exe"}));
    EXPECT_FALSE(copies[0].accepted);
    EXPECT_TRUE(copies[1].accepted);
    EXPECT_EQ(commandLines(), (std::vector<std::string>{"\"C:\\TEMP\\KB2.exe\" /passive /norestart"}));
    EXPECT_EQ(copiesAtRun, (std::vector<std::size_t>{2}));  // checked before it ran
    EXPECT_FALSE(fake.readFile(kTemp + "KB1.exe"));
    EXPECT_EQ(status(), std::string(kFinal) + "其中1个补丁安装失败.第1个:文件与更新不符(0x80246002).");
    ASSERT_EQ(state.patchOutcomes.size(), 2u);
    EXPECT_FALSE(state.patchOutcomes[0].installed);
    EXPECT_TRUE(state.patchOutcomes[1].installed);
}

// Whatever goes wrong between the row, the agent and the file, the row fails with its reason, nothing runs
// and nothing is left in the folder.
TEST_F(PatchInstall, AnAgentThatCannotVouchForTheFileFailsClosed) {
    struct Case {
        const char* name;
        std::function<void(PatchInstall&)> arrange;
        const char* reason;
        bool fetched;
    };
    const std::string url = "http://u.test/a/KB1.exe";
    const std::vector<Case> cases = {
        {"the agent refuses every file", [](PatchInstall& t) { t.agent().script->refuseCopies = 0x8024000B; },
         "文件与更新不符(0x8024000B)", true},
        {"the metadata has no digest of the file", [&](PatchInstall& t) { t.listed[0].files.clear(); },
         "文件与更新不符(0x80246002)", true},
        {"no string collection to hand the file over",
         [](PatchInstall& t) {
             t.fake.failCall(fake::HostCall::AutomationCreate,
                             [](std::string_view id) { return id == "Microsoft.Update.StringColl"; });
         },
         "文件与更新不符(0x80004005)", true},
        {"the collection takes no file",
         [](PatchInstall& t) {
             t.fake.failCall(fake::HostCall::AutomationCall, [](std::string_view n) { return n == "Add"; });
         },
         "文件与更新不符(0x80004005)", true},
        {"the update cannot take files",
         [](PatchInstall& t) {
             t.fake.failCall(fake::HostCall::AutomationCall,
                             [](std::string_view n) { return n == "CopyToCache"; });
         },
         "文件与更新不符(0x80004005)", true},
        {"the agent names another address",
         [&](PatchInstall& t) { t.listed[0].bundle = {{"http://mirror.test/KB1.exe"}}; },
         "下载地址不是系统更新服务给出的地址", false},
        {"the update's bundle is empty", [](PatchInstall& t) { t.listed[0].bundle = {}; },
         "下载地址不是系统更新服务给出的地址", false},
        {"the agent no longer lists the update", [](PatchInstall& t) { t.listed.clear(); },
         "系统更新服务已不再列出此更新", false},
        {"the agent's search fails", [](PatchInstall& t) { t.agent().searcher->fail("Search", 0x8024402C); },
         "无法向系统更新服务核对(0x8024402C)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshPage t;  // a fresh page for each case
        t.SetUp();
        t.rows({{url}});
        t.serve(url, "signed installer");
        c.arrange(t);
        t.install();
        EXPECT_TRUE(t.fake.processRuns().empty());
        EXPECT_FALSE(t.fake.readFile(kTemp + "KB1.exe"));
        EXPECT_EQ(t.urlsOpened().size(), c.fetched ? 1u : 0u);
        EXPECT_EQ(t.status(), std::string(kFinal) + "其中1个补丁安装失败.第1个:" + c.reason + ".");
    }
}

TEST_F(PatchInstall, ARefusedFileThatCannotBeDeletedIsNamed) {
    rows({{"http://u.test/a/KB1.exe"}});
    serve("http://u.test/a/KB1.exe", "MZ unsigned");
    fake.files().setSignature(kTemp + "KB1.exe", {.status = 0x800B0100});
    fake.failCall(fake::HostCall::DeleteFile);
    install();
    EXPECT_TRUE(fake.processRuns().empty());
    EXPECT_EQ(status(),
              std::string(kFinal) + "其中1个补丁安装失败.第1个:未签名,且无法删除C:\\TEMP\\KB1.exe.");
}

TEST_F(PatchInstall, ARefusedInstallerSaysWhy) {
    const std::vector<std::pair<Signature, std::string>> cases = {
        {{.status = 0x800B0100}, "未签名"},
        {{.status = 0x800B0100, .catalogSigned = true}, "仅有编录签名(文件本身未签名)"},
        {{.status = 0x80096010}, "签名无效(0x80096010)"},
        {{.status = 0, .organisation = "Contoso Ltd", .thumbprint = std::string(64, 'A')},
         "签名者不受信任(Contoso Ltd)"},
    };
    std::vector<Row> list;
    for (std::size_t i = 0; i < cases.size(); ++i)
        list.push_back({"http://u.test/KB" + std::to_string(i) + ".exe"});
    rows(list);
    std::string expected = std::string(kFinal) + "其中" + std::to_string(cases.size()) + "个补丁安装失败.";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        serve(list[i].url, "file " + std::to_string(i));
        fake.files().setSignature(kTemp + "KB" + std::to_string(i) + ".exe", cases[i].first);
        expected += "第" + std::to_string(i + 1) + "个:" + cases[i].second + ".";
    }
    install();
    EXPECT_TRUE(fake.processRuns().empty());
    EXPECT_TRUE(madeAgent->script->copies.empty());  // nothing refused by its signature reaches the agent
    EXPECT_EQ(status(), expected);
}

// Updates of several files, or of a type the page cannot run, are downloaded and installed by the agent.
TEST_F(PatchInstall, WhatThePageCannotRunTheAgentInstalls) {
    rows({{"http://u.test/a/windows10.0-kb1-x64.psf"},
          {"http://u.test/b/KB2.cab"},
          {"http://u.test/c/KB3.exe"}});
    listed[1].bundle = {{"http://u.test/b/KB2.cab", "http://u.test/b/KB2-express.psf"}};
    serve("http://u.test/c/KB3.exe", "c");
    install();

    EXPECT_EQ(madeAgent->script->downloads, (std::vector<std::string>{"T1", "T2"}));
    EXPECT_EQ(madeAgent->script->installs, (std::vector<std::string>{"T1", "T2"}));
    EXPECT_EQ(urlsOpened(), (std::vector<std::string>{"http://u.test/c/KB3.exe"}));  // the page's own row
    EXPECT_EQ(commandLines().size(), 1u);
    const std::vector<std::string> texts = statusTexts();
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4),
              (std::vector<std::string>{
                  "正在由系统更新服务下载第1个补丁...", "正在由系统更新服务安装第1个补丁...",
                  "正在由系统更新服务下载第2个补丁...", "正在由系统更新服务安装第2个补丁..."}));
    EXPECT_EQ(status(), kFinal);
    ASSERT_EQ(state.patchOutcomes.size(), 3u);
    EXPECT_TRUE(state.patchOutcomes[0].installed && state.patchOutcomes[1].installed);
}

TEST_F(PatchInstall, AnAgentThatFailsCountsTheRowAsFailed) {
    rows({{"http://u.test/a/KB1.psf"}, {"http://u.test/b/KB2.psf"}});
    agent().script->downloadResult = Variant::ofInt(4);  // orcFailed
    install();
    EXPECT_TRUE(madeAgent->script->installs.empty());
    EXPECT_EQ(status(), std::string(kFinal) +
                            "其中2个补丁安装失败.第1个:系统更新服务下载失败(0x80240022)."
                            "第2个:系统更新服务下载失败(0x80240022).");

    madeAgent->script->downloadResult = Variant::ofInt(2);
    madeAgent->script->installResult = Variant::ofInt(4);
    rows({{"http://u.test/a/KB1.psf"}});
    install();
    EXPECT_EQ(status(), std::string(kFinal) + "其中1个补丁安装失败.第1个:系统更新服务安装失败(0x80240022).");
}

// Nothing restarts the machine: the status and one box say that an installed update needs it.
TEST_F(PatchInstall, AnUpdateThatNeedsARestartSaysSo) {
    struct Case {
        const char* name;
        std::string url;
        std::uint32_t exitCode;
        bool agentReboot;
        bool restart;
    };
    const std::vector<Case> cases = {
        {"installer ends 3010", "http://u.test/KB1.exe", 3010, false, true},
        {"installer began a restart (1641)", "http://u.test/KB1.exe", 1641, false, true},
        {"installer ends 0", "http://u.test/KB1.exe", 0, false, false},
        {"the agent's installation needs one", "http://u.test/KB1.psf", 0, true, true},
        {"the agent's installation needs none", "http://u.test/KB1.psf", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshPage t;
        t.SetUp();
        t.rows({{c.url}});
        t.serve(c.url, "x");
        t.agent().script->rebootRequired = c.agentReboot;
        t.fake.onRun([&](const RunRequest&) { return RunResult{true, c.exitCode, 0}; });
        t.install();
        EXPECT_EQ(t.status(), std::string(kFinal) + (c.restart ? std::string(kRestartNeededText) : ""));
        EXPECT_EQ(t.fake.messageBoxes().size(), c.restart ? 1u : 0u);
        if (c.restart) {
            EXPECT_EQ(t.fake.messageBoxes()[0].text, kRestartNeededBox);
        }
        ASSERT_EQ(t.state.patchOutcomes.size(), 1u);
        EXPECT_TRUE(t.state.patchOutcomes[0].installed);
        EXPECT_EQ(t.state.patchOutcomes[0].restartNeeded, c.restart);
    }
}

TEST_F(PatchInstall, AScanSaysWhenWindowsAlreadyWaitsForARestart) {
    for (bool pending : {true, false}) {
        SCOPED_TRACE(pending);
        FreshPage t;
        t.SetUp();
        t.rows({{"http://u.test/a/KB1.exe"}});
        t.agent().script->restartPending = pending;
        t.fake.controls().setCaption(ctl::按钮_检测漏洞, "检测系统漏洞");
        t.fake.click("按钮_检测漏洞");
        EXPECT_EQ(t.status(), "扫描完毕，共有1个可用更新！" +
                                  (pending ? std::string(kRestartPendingText) : std::string()));
        EXPECT_EQ(t.state.restartPending, pending);
    }
}

// The whole program: scan, install, and the user closes the window while the first patch downloads. The
// download stops, its partial file goes, the second row is never fetched, and the program state is released
// only after the worker has ended.
TEST(PatchInstallProgram, ClosingTheWindowMidDownloadEndsCleanly) {
    fake::FakeHost fake;
    test::installAgent(fake, {{.title = "A", .autoSelect = true, .bundle = {{"http://u.test/a/KB1.exe"}}},
                              {.title = "B", .autoSelect = true, .bundle = {{"http://u.test/b/KB2.exe"}}}});
    std::atomic<bool> downloading = false, releasedMidDownload = false;
    fake::FakeResponse body{.contentLength = 3, .chunks = {"a", "b", "c"}};
    body.onRead = [&](std::size_t) {
        downloading = true;
        waitFor([&] { return fake.stopRequested(); });
        std::this_thread::sleep_for(20ms);  // the program ends meanwhile, as far as it may without us
        if (fake.releaseRuns() != 0) releasedMidDownload = true;
    };
    fake.setResponse("http://u.test/a/KB1.exe", body);
    fake.setResponse("http://u.test/b/KB2.exe", {.chunks = {"x"}});
    fake.setSession([&] {
        fake.selectPage(page::kPatches);
        fake.advance(200);  // the timer: nothing checked, so the button scans
        fake.click("按钮_检测漏洞");
        fake.advance(200);  // rows checked: the button installs
        ASSERT_EQ(fake.control(ctl::按钮_检测漏洞).caption, "下载并安装");
        fake.click("按钮_检测漏洞");
        ASSERT_TRUE(waitFor([&] { return downloading.load(); }));
    });

    runProgram(fake.host());

    EXPECT_EQ(fake.exitCode(), 0);
    EXPECT_EQ(fake.releaseRuns(), 1);
    EXPECT_FALSE(releasedMidDownload);
    EXPECT_EQ(fake.urlOpens().size(), 1u);
    EXPECT_TRUE(fake.processRuns().empty());
    EXPECT_FALSE(fake.readFile("C:\\TEMP\\KB1.exe"));
    EXPECT_TRUE(fake.openInternetHandles().empty());
    EXPECT_TRUE(fake.messageBoxes().empty());
}

}  // namespace
}  // namespace xl
