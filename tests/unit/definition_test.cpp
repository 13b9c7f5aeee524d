/*
 * Holds the window's definition to a second copy of its values written out by hand, so an edit to
 * either side alone fails a test. The tests only read the tables: no window or host is created.
 * Controls are compared row by row through `kControls`, while fonts and single properties are
 * reached by id through `findControl`. The expected controls, page captions and tree items are
 * matched by position, so their order counts as much as their content.
 */
#include <gtest/gtest.h>

#include "window/definition.h"

namespace xl {
namespace {

struct Expected {
    std::string_view name;
    ControlId id;
    ControlKind kind;
    ControlId parent;
    // Index of the tab page the control lies on, in the order of the page captions: 4 is "漏洞扫描".
    // It is -1 when the parent is the window or the group box, which have no pages.
    int page;
    // Left, top, width, height: 按钮3 has 576 and then 144, which could not be a right edge.
    Rect rect;
    std::string_view caption;
};

constexpr ControlId W = ctl::主窗口, T = ctl::高级选择夹1, G = ctl::分组框1;

// The main window's controls, in the order of the definition.
const Expected kExpected[] = {
    {"超级链接框1", 0x16010118, ControlKind::HyperlinkLabel, W, -1, {416, 8, 256, 16}, "访问岫灵安全中心"},
    {"时钟1", 0x160100EA, ControlKind::Timer, T, 4, {568, 416, 26, 26}, ""},
    {"标签_状态", 0x160100D9, ControlKind::Label, T, 4, {344, 408, 208, 40}, ""},
    {"按钮_检测漏洞", 0x160100AD, ControlKind::Button, T, 4, {616, 408, 100, 40}, "开始检测"},
    {"按钮_反选", 0x160100AC, ControlKind::Button, T, 4, {224, 408, 80, 40}, "反选"},
    {"按钮_全部不选中", 0x160100AB, ControlKind::Button, T, 4, {120, 408, 80, 40}, "全部不选中"},
    {"按钮_全部选中", 0x160100AA, ControlKind::Button, T, 4, {16, 408, 80, 40}, "全部选中"},
    {"列表框_漏洞显示", 0x160100A9, ControlKind::ReportList, T, 4, {8, 32, 712, 360}, ""},
    {"按钮3", 0x16010075, ControlKind::Button, G, -1, {576, 88, 144, 24}, "修复"},
    {"标签1",
     0x16010074,
     ControlKind::Label,
     G,
     -1,
     {216, 32, 304, 40},
     "如果系统图标显示错误，可以在这里修复"},
    {"分组框1", 0x16010073, ControlKind::GroupBox, T, 3, {8, 32, 728, 120}, "重建图标缓存"},
    {"按钮2", 0x1601005F, ControlKind::Button, T, 2, {600, 424, 136, 32}, "开始清理"},
    {"高级表格1", 0x1601005E, ControlKind::Grid, T, 2, {8, 32, 728, 384}, ""},
    {"进度条1", 0x1601005D, ControlKind::ProgressBar, T, 2, {8, 432, 576, 16}, ""},
    {"标签_清理合计", 0x16010062, ControlKind::Label, T, 2, {8, 417, 576, 14}, ""},
    {"选择框_所有用户", 0x1601011A, ControlKind::CheckBox, T, 2, {680, 8, 68, 16}, "所有用户"},
    {"按钮1", 0x16010050, ControlKind::Button, T, 1, {616, 424, 128, 32}, "开始优化"},
    {"列表框1", 0x1601004F, ControlKind::ListBox, T, 1, {8, 32, 736, 384}, ""},
    {"按钮_恢复", 0x16010119, ControlKind::Button, T, 1, {480, 424, 128, 32}, "恢复优化前设置"},
    {"树型框1", 0x16010009, ControlKind::Tree, T, 0, {8, 24, 736, 432}, ""},
    {"高级选择夹1", 0x16010008, ControlKind::Tab, W, -1, {0, 0, 752, 464}, ""},
};

TEST(WindowDefinition, ControlsMatchTheLayoutInOrder) {
    // Must stop the test on a mismatch, because the loop indexes both tables with the same `i`.
    ASSERT_EQ(std::size(kExpected), kControls.size());
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        const ControlDef& c = kControls[i];
        const Expected& e = kExpected[i];
        SCOPED_TRACE(std::string(e.name));
        EXPECT_EQ(c.name, e.name);
        EXPECT_EQ(c.id, e.id);
        EXPECT_EQ(c.kind, e.kind);
        EXPECT_EQ(c.parent.id, e.parent);
        EXPECT_EQ(c.parent.page, e.page);
        EXPECT_EQ(c.rect, e.rect);
        EXPECT_EQ(c.caption, e.caption);
    }
}

TEST(WindowDefinition, WindowPagesFontsAndProperties) {
    EXPECT_EQ(kMainWindow.id, 0x52010001u);
    EXPECT_EQ(kMainWindow.title, "岫灵助手1.0");
    EXPECT_EQ(kMainWindow.outer, (Rect{50, 50, 758, 615}));
    // The same size as the tab's own rectangle in the table above, so the tab fills the smallest
    // client area exactly.
    EXPECT_EQ(kMainWindow.minClient, (Rect{0, 0, 752, 464}));

    const std::string_view pages[] = {"系统信息", "服务优化", "系统清理", "图标设置", "漏洞扫描"};
    ASSERT_EQ(kPageCaptions.size(), std::size(pages));
    for (std::size_t i = 0; i < kPageCaptions.size(); ++i) EXPECT_EQ(kPageCaptions[i], pages[i]);

    const FontSpec& tab = findControl(ctl::高级选择夹1)->font;
    EXPECT_EQ(tab.face, "SimSun");
    EXPECT_EQ(tab.height, 12);
    EXPECT_EQ(tab.weight, 400);
    EXPECT_EQ(tab.charset, kGb2312Charset);
    const FontSpec& label = findControl(ctl::标签1)->font;
    // The empty face is deliberate: this label sets only a height of its own, which is why the
    // loop below has to skip it along with the tab.
    EXPECT_EQ(label.face, "");
    EXPECT_EQ(label.height, 19);
    EXPECT_EQ(label.weight, 400);
    EXPECT_EQ(label.charset, kGb2312Charset);
    for (const ControlDef& c : kControls) {
        if (c.id == ctl::高级选择夹1 || c.id == ctl::标签1) continue;
        EXPECT_TRUE(c.font.isDefault()) << c.name;
    }

    EXPECT_EQ(findControl(ctl::时钟1)->timerIntervalMs, 200);
    EXPECT_EQ(findControl(ctl::进度条1)->rangeMin, 0);
    EXPECT_EQ(findControl(ctl::进度条1)->rangeMax, 100);
    EXPECT_FALSE(findControl(ctl::超级链接框1)->address.empty());
}

TEST(WindowDefinition, TreeHasSixDesignTimeItems) {
    ASSERT_EQ(kTreeItems.size(), 6u);
    // A parent is the index of another item in this same list, -1 for a root: "1.0" hangs under
    // item 2, "软件版本". Inserting an item therefore shifts the parent numbers that point past it.
    const TreeItemDef expected[] = {{"系统信息", -1}, {"硬件信息", -1},     {"软件版本", -1},
                                    {"1.0", 2},       {"岫灵安全中心", -1}, {kProductAddress, 4}};
    for (std::size_t i = 0; i < kTreeItems.size(); ++i) {
        EXPECT_EQ(kTreeItems[i].text, expected[i].text) << i;
        EXPECT_EQ(kTreeItems[i].parent, expected[i].parent) << i;
    }
}

}  // namespace
}  // namespace xl
