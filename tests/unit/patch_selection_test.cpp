/*
 * Drives the patch page through a fake host and checks what the selection buttons, the timer and
 * the page changes leave behind. The table-driven tests put row states in with setRows(), act
 * through a click or tick(), then compare the check states or the scan button's caption. The
 * fixture has already selected the patch page, so the last test builds its own host, state and
 * events to start from a window where that page was never opened.
 */
#include <gtest/gtest.h>

#include "tests/unit/patch_page_fixture.h"

namespace xl {
namespace {

using PatchSelection = test::PatchPage;

struct SelectCase {
    const char* name;
    const char* button;
    std::vector<int> before;
    std::vector<int> after;
};

// Only the state 1 counts as checked; any other state is unchecked, so inverting it checks the row.
const SelectCase kSelectCases[] = {
    {"select all on an empty list", "按钮_全部选中", {}, {}},
    {"select none on an empty list", "按钮_全部不选中", {}, {}},
    {"invert an empty list", "按钮_反选", {}, {}},
    {"select all", "按钮_全部选中", {0, 1, 2, -1}, {1, 1, 1, 1}},
    {"select none", "按钮_全部不选中", {1, 0, 2, 1}, {0, 0, 0, 0}},
    {"invert", "按钮_反选", {1, 0, 2, -1, 1}, {0, 1, 1, 1, 0}},
};

TEST_F(PatchSelection, ButtonsSetEveryRow) {
    for (const SelectCase& c : kSelectCases) {
        SCOPED_TRACE(c.name);
        setRows(c.before);
        fake.click(c.button);
        EXPECT_EQ(checks(), c.after);
    }
}

TEST_F(PatchSelection, InvertingTwiceRestoresEveryRow) {
    // Only 0 and 1 can make the round trip: a row in state 2 would become 1 and then 0.
    const std::vector<int> states = {1, 0, 0, 1, 1, 0};
    setRows(states);
    fake.click("按钮_反选");
    fake.click("按钮_反选");
    EXPECT_EQ(checks(), states);
}

struct TimerCase {
    const char* name;
    std::vector<int> states;
    std::string_view caption;
};

const TimerCase kTimerCases[] = {
    {"empty list", {}, "检测系统漏洞"},
    {"nothing checked", {0, 0, 0}, "检测系统漏洞"},
    {"states other than 1 are unchecked", {2, -1, 0}, "检测系统漏洞"},
    {"the last row checked", {0, 0, 1}, "下载并安装"},
    {"the first row checked", {1, 0}, "下载并安装"},
};

TEST_F(PatchSelection, TimerCaptionFollowsTheCheckBoxesAndIsNotRewritten) {
    for (const TimerCase& c : kTimerCases) {
        for (std::string_view start : {"开始检测", "检测系统漏洞", "下载并安装"}) {
            SCOPED_TRACE(std::string(c.name) + " from " + std::string(start));
            setRows(c.states);
            fake.controls().setCaption(ctl::按钮_检测漏洞, start);
            // Counted after the starting caption is in place, so the difference measures what
            // tick() alone wrote. With the last row checked, two of the starts cost one write
            // each, and starting from the expected caption costs none.
            std::size_t writes = fake.control(ctl::按钮_检测漏洞).captionWrites.size();
            tick();
            EXPECT_EQ(scanCaption(), c.caption);
            EXPECT_EQ(fake.control(ctl::按钮_检测漏洞).captionWrites.size(),
                      writes + (start == c.caption ? 0 : 1));
        }
    }
}

TEST_F(PatchSelection, ColumnsAreSetUpOnceAtTheFirstSelectionOfThePatchPage) {
    const std::vector<std::pair<std::string, int>> expected = {
        {"漏洞名称", 200}, {"详细信息", 300}, {"大小", 100}, {"下载地址", 400}};
    EXPECT_EQ(list().columns, expected);  // the fixture selected the page once
    fake.selectPage(page::kPatches);
    fake.selectPage(page::kSystemInfo);
    fake.selectPage(page::kPatches);
    EXPECT_EQ(list().columns, expected);
}

TEST(PatchSelectionPages, OtherPagesAddNoColumns) {
    fake::FakeHost fake;
    ProgramState state;
    BoundEvents events{fake.host(), state};
    ASSERT_TRUE(fake.window().showStartWindow(kWindowDefinition, events));
    for (int p : {page::kSystemInfo, page::kServices, page::kCleanup, page::kIcons}) fake.selectPage(p);
    EXPECT_TRUE(fake.control(ctl::列表框_漏洞显示).columns.empty());
    EXPECT_FALSE(state.patchColumnsReady);
}

}  // namespace
}  // namespace xl
