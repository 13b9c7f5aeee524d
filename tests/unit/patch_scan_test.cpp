/*
 * Drives the patch page's one button through a scan and an install start, with the update agent,
 * the clock and the thread start all faked. The button's caption decides what a click does: the
 * scan caption searches, another caption starts the worker. A timer tick rewrites that caption
 * from the check marks in the list, so tests tick, or set the caption by hand, before they click.
 * Results are read back from the controls and from the shared program state, which have to agree
 * after each scan.
 */
#include <gtest/gtest.h>

#include "patches/scan.h"
#include "tests/unit/fake_update_agent.h"
#include "tests/unit/patch_page_fixture.h"

namespace xl {
namespace {

using test::FakeUpdate;
using PatchScan = test::PatchPage;

constexpr std::string_view kScan = "检测系统漏洞";
constexpr std::string_view kInstall = "下载并安装";

// Run over a label's whole write history, so a text that was shown briefly and then overwritten is
// still found.
bool anyStartsWith(const std::vector<std::string>& texts, std::string_view prefix) {
    for (const std::string& t : texts)
        if (t.starts_with(prefix)) return true;
    return false;
}

// Sizes arrive in bytes and are shown in KB with at most one decimal. 12.06 * 1024 gives 12.1,
// 1048576 gives 1024 without a decimal, and the text 123456789012, too large for 32 bits, gives
// 120563270.5.
TEST_F(PatchScan, ScanFillsOneRowPerRecordWithItsCellsAndPreChecksAutoSelected) {
    test::installAgent(
        fake,
        {
            {"KB1 安全更新", "说明一", Variant::ofDouble(12.06 * 1024), true, {{"http://u.test/kb1.exe"}}},
            {"KB2", "说明二", Variant::ofInt(1048576), false, {{"http://u.test/kb2.exe"}}},
            {"KB3", "", Variant::ofText("123456789012"), true, {{"http://u.test/kb3.exe"}}},
            {"", "无标题", Variant::ofDouble(0), false, {{"http://u.test/kb4.exe"}}},
        });
    // Replaces the caption the window was created with; without this tick the click would start
    // the worker instead of a scan.
    tick();
    ASSERT_EQ(scanCaption(), kScan);
    fake.click("按钮_检测漏洞");

    EXPECT_EQ(status(), "扫描完毕，共有4个可用更新！");
    EXPECT_EQ(state.g_patchCount, 4);
    EXPECT_EQ(state.g_patchRecords.size(), 4u);
    const std::vector<std::vector<std::string>> expected = {
        {"KB1 安全更新", "说明一", "12.1 KB", "http://u.test/kb1.exe"},
        {"KB2", "说明二", "1024 KB", "http://u.test/kb2.exe"},
        {"KB3", "", "120563270.5 KB", "http://u.test/kb3.exe"},
        {"", "无标题", "0 KB", "http://u.test/kb4.exe"},
    };
    fake::ControlState l = list();
    // Fatal on a mismatch, because the loop below indexes the rows by the expected count.
    ASSERT_EQ(l.rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_GE(l.rows[i].cells.size(), 4u);
        for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(l.rows[i].cells[c], expected[i][c]);
    }
    EXPECT_EQ(checks(), (std::vector<int>{1, 0, 1, 0}));
    EXPECT_FALSE(scanDisabled());
    EXPECT_EQ(scanCaption(), kInstall);
    EXPECT_EQ(fake.liveObjects(), 0u);

    tick();  // rows are checked: the button stays an install button
    EXPECT_EQ(scanCaption(), kInstall);
}

TEST_F(PatchScan, WhileSearchingTheListIsEmptyTheButtonGreyAndTheStatusSaysSo) {
    test::FakeAgent agent = test::installAgent(fake, {{"A", "", Variant::ofInt(1), false}});
    // Set by hand instead of by a tick: once the checked row below exists, a tick would switch to
    // the install caption.
    fake.controls().setCaption(ctl::按钮_检测漏洞, kScan);
    setRows({1, 0});  // rows of an earlier scan
    struct Seen {
        std::string status;
        bool disabled = false;
        // Starts at a value the test does not expect, so a search handler that never ran cannot
        // pass for an empty list.
        std::size_t rows = 99;
    } seen;
    // Runs in the middle of the click, the only moment the busy state can be observed. It returns
    // the agent's usual result so that the scan then completes.
    agent.searcher->on("Search", [&](std::span<const Variant>) -> fake::Value {
        seen = {status(), scanDisabled(), list().rows.size()};
        return agent.result;
    });
    fake.click("按钮_检测漏洞");
    EXPECT_EQ(seen.status, "正在扫描系统漏洞...");
    EXPECT_TRUE(seen.disabled);
    EXPECT_EQ(seen.rows, 0u);
    EXPECT_EQ(list().rows.size(), 1u);
}

TEST_F(PatchScan, CaptionFollowsScanAndChecksAndIsWrittenOnlyWhenItChanges) {
    test::installAgent(fake, {{"A", "", Variant::ofInt(1), false}, {"B", "", Variant::ofInt(1), false}});
    EXPECT_EQ(scanCaption(), "开始检测");
    tick();
    EXPECT_EQ(scanCaption(), kScan);
    fake.click("按钮_检测漏洞");
    EXPECT_EQ(scanCaption(), kInstall);  // even with nothing checked, until the next tick
    tick();
    EXPECT_EQ(scanCaption(), kScan);

    fake.controls().reportSetCheckState(ctl::列表框_漏洞显示, 1, 1);  // the user checks the second row
    tick();
    EXPECT_EQ(scanCaption(), kInstall);
    // Counting writes catches a tick that sets the same caption again, which comparing the text
    // would miss.
    std::size_t writes = fake.control(ctl::按钮_检测漏洞).captionWrites.size();
    fake.advance(2000);  // ten ticks with nothing changed
    EXPECT_EQ(fake.control(ctl::按钮_检测漏洞).captionWrites.size(), writes);

    fake.controls().reportSetCheckState(ctl::列表框_漏洞显示, 1, 0);
    tick();
    EXPECT_EQ(scanCaption(), kScan);
}

TEST_F(PatchScan, ASecondScanReplacesRowsAndRecords) {
    // Neither record is auto-selected, so the tick after the first scan restores the scan caption
    // and the second click scans again. Appending instead of replacing would give 4 rows.
    test::installAgent(fake, {{"A", "", Variant::ofInt(1), false}, {"B", "", Variant::ofInt(1), false}});
    tick();
    fake.click("按钮_检测漏洞");
    tick();
    ASSERT_EQ(scanCaption(), kScan);
    fake.click("按钮_检测漏洞");
    EXPECT_EQ(list().rows.size(), 2u);
    EXPECT_EQ(state.g_patchRecords.size(), 2u);
    EXPECT_EQ(state.g_patchCount, 2);
    EXPECT_EQ(status(), "扫描完毕，共有2个可用更新！");
}

TEST_F(PatchScan, NothingMissingShowsZeroAndLeavesTheButtonUsable) {
    test::installAgent(fake, {});
    tick();
    fake.click("按钮_检测漏洞");
    EXPECT_EQ(status(), "扫描完毕，共有0个可用更新！");
    EXPECT_TRUE(list().rows.empty());
    EXPECT_FALSE(scanDisabled());
    tick();
    EXPECT_EQ(scanCaption(), kScan);
}

// No agent is installed here, so the scan fails before any search.
TEST_F(PatchScan, AgentMissingShowsTheMessageOnceAndAFailedScan) {
    tick();
    fake.click("按钮_检测漏洞");
    auto boxes = fake.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "初始化系统漏洞搜索失败。");
    EXPECT_EQ(boxes[0].style, 16u);
    EXPECT_EQ(boxes[0].title, std::optional<std::string>("错误："));
    EXPECT_EQ(status(), "扫描失败，无法启动系统更新服务\r\n（错误代码0x800401F3）");
    EXPECT_TRUE(list().rows.empty());
    EXPECT_FALSE(scanDisabled());
    EXPECT_EQ(scanCaption(), kScan);
}

TEST_F(PatchScan, FailedSearchIsShownAsAFailureNeverAsZeroUpdates) {
    test::FakeAgent agent = test::installAgent(fake, {{"A", "", Variant::ofInt(1), true}});
    tick();
    fake.click("按钮_检测漏洞");
    ASSERT_EQ(list().rows.size(), 1u);
    // The row came pre-checked; left so, the caption would stay on install and the next click
    // would not scan.
    fake.controls().reportSetCheckState(ctl::列表框_漏洞显示, 0, 0);
    tick();
    ASSERT_EQ(scanCaption(), kScan);

    agent.searcher->fail("Search", 0x8024402C);  // no connection to the update service
    fake.click("按钮_检测漏洞");
    EXPECT_EQ(status(), "扫描失败，更新服务未能完成搜索\r\n（错误代码0x8024402C）");
    // Looks at all writes, not just the last. The first scan wrote a count of 1, so it does not
    // match this prefix.
    EXPECT_FALSE(anyStartsWith(fake.control(ctl::标签_状态).captionWrites, "扫描完毕，共有0"));
    EXPECT_TRUE(fake.messageBoxes().empty());
    // The row and record of the earlier successful scan must be gone too, or old results would
    // stand beside the failure text.
    EXPECT_TRUE(list().rows.empty());
    EXPECT_TRUE(state.g_patchRecords.empty());
    EXPECT_EQ(state.g_patchCount, 0);
    EXPECT_FALSE(scanDisabled());
    EXPECT_EQ(scanCaption(), kScan);
    EXPECT_EQ(fake.liveObjects(), 0u);
}

TEST_F(PatchScan, FailedSearchWithoutAKnownCodeSaysSo) {
    test::FakeAgent agent = test::installAgent(fake, {});
    // The call succeeds but returns an empty value, so there is no error code and the message ends
    // without the code line.
    agent.searcher->set("Search", Variant{});
    tick();
    fake.click("按钮_检测漏洞");
    EXPECT_EQ(status(), "扫描失败，更新服务未能完成搜索。");
}

TEST_F(PatchScan, ClosingTheWindowDuringTheScanLeavesTheControlsAlone) {
    test::FakeAgent agent = test::installAgent(fake, {{"A", "", Variant::ofInt(1), false}});
    // The window goes away while the search is still running. The scan has to notice this after
    // the search returns and write neither rows nor a final status, yet still release its objects.
    agent.searcher->on("Search", [&](std::span<const Variant>) -> fake::Value {
        fake.close();
        return agent.result;
    });
    tick();
    fake.click("按钮_检测漏洞");
    EXPECT_EQ(status(), "正在扫描系统漏洞...");
    EXPECT_TRUE(list().rows.empty());
    EXPECT_EQ(fake.liveObjects(), 0u);
}

TEST_F(PatchScan, InstallClickGreysTheButtonBeforeTheWorkerStartsAndRunsOneWorker) {
    test::installAgent(fake, {{"A", "", Variant::ofInt(1), true}});
    tick();
    fake.click("按钮_检测漏洞");
    tick();
    ASSERT_EQ(scanCaption(), kInstall);

    // Seen at the moment the host is asked for the thread.
    int starts = 0;
    bool greyAtStart = false, runningAtStart = false;
    // Returning false lets the thread start go ahead, so the hook only records what was already
    // set at that moment.
    fake.failCall(fake::HostCall::ThreadStart, [&](std::string_view) {
        ++starts;
        greyAtStart = scanDisabled();
        runningAtStart = state.workerRunning;
        return false;
    });
    fake.click("按钮_检测漏洞");
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(greyAtStart);
    EXPECT_TRUE(runningAtStart);

    // A click that reaches the routine while a worker runs starts no second one.
    fake.joinWorkers();
    // The real worker was joined first, so it cannot change the flag set here. The routine is
    // called directly to test its own check of the flag.
    state.workerRunning = true;
    onScanButtonClick(fake.host(), state);
    EXPECT_EQ(starts, 1);
    // Set by hand, so cleared by hand; otherwise the next click would be refused as well.
    state.workerRunning = false;

    // After the run the controls are usable again and the next run may start.
    for (ControlId c :
         {ctl::按钮_检测漏洞, ctl::按钮_全部选中, ctl::按钮_全部不选中, ctl::按钮_反选, ctl::列表框_漏洞显示})
        EXPECT_FALSE(fake.control(c).disabled);
    // The run ended with the scan caption; rows checked again.
    fake.controls().setCaption(ctl::按钮_检测漏洞, kInstall);
    fake.click("按钮_检测漏洞");
    EXPECT_EQ(starts, 2);
    fake.joinWorkers();
    EXPECT_FALSE(state.workerRunning);
}

// The button is greyed and the flag set before the thread is requested, so a failed start has to
// undo both.
TEST_F(PatchScan, WorkerThatCannotStartLeavesTheButtonUsable) {
    fake.controls().setCaption(ctl::按钮_检测漏洞, kInstall);
    fake.failCall(fake::HostCall::ThreadStart);
    fake.click("按钮_检测漏洞");
    EXPECT_FALSE(scanDisabled());
    EXPECT_FALSE(state.workerRunning);
}

TEST_F(PatchScan, AnyCaptionButTheScanCaptionStartsTheWorker) {
    test::installAgent(fake, {{"A", "", Variant::ofInt(1), false}});
    int starts = 0;
    fake.failCall(fake::HostCall::ThreadStart, [&](std::string_view) {
        ++starts;
        return true;  // counted, not run: a real worker would write the status label
    });
    // No tick comes first, which keeps the creation caption in place. Empty records and status
    // then show that no scan ran.
    fake.click("按钮_检测漏洞");  // still the caption the window was created with
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(state.g_patchRecords.empty());
    EXPECT_EQ(status(), "");
}

}  // namespace
}  // namespace xl
