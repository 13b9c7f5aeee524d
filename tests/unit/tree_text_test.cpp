// The tree as the window shows it, and as text: items added under earlier parents late still come below them.
#include <gtest/gtest.h>

#include "host/fake/fake_host.h"
#include "sysinfo/tree_text.h"
#include "window/definition.h"

namespace xl {
namespace {

// Swallows the events of the window, so that no routine fills the page and the tree holds just the
// items of the definition and those the test adds.
struct NoRoutines final : EventSink {
    void deliver(ControlId, Event) noexcept override {}
};

TEST(TreeText, ItemsComeTopDownIndentedByDepthOnePerLine) {
    fake::FakeHost fake;
    Controls& c = fake.controls();
    NoRoutines none;
    // Stops the test on failure, as the items below are added to the tree this window creates.
    ASSERT_TRUE(fake.window().showStartWindow(kWindowDefinition, none));
    const TreeItem cpu = c.treeAddItem(ctl::树型框1, treeitem::kHardwareInfo, "处理器");
    c.treeAddItem(ctl::树型框1, treeitem::kSystemInfo, "Windows\r\n10");  // added later, shown earlier
    c.treeAddItem(ctl::树型框1, cpu, "名称: Test CPU");

    const std::vector<TreeLine> lines = c.treeLines(ctl::树型框1);
    EXPECT_EQ(lines, (std::vector<TreeLine>{{0, "系统信息"},
                                            {1, "Windows\r\n10"},
                                            {0, "硬件信息"},
                                            {1, "处理器"},
                                            {2, "名称: Test CPU"},
                                            {0, "软件版本"},
                                            {1, "1.0"},
                                            {0, "岫灵安全中心"},
                                            {1, std::string(kProductAddress)}}));
    // Depth gives two blanks per level. The CR and the LF inside an item each become one blank,
    // hence two between "Windows" and "10", so an item cannot break its line. The last line ends
    // in CR LF too.
    EXPECT_EQ(treeText(std::span(lines).first(5)),
              "系统信息\r\n  Windows  10\r\n硬件信息\r\n  处理器\r\n    名称: Test CPU\r\n");
    // No items give no text at all, not even a line end.
    EXPECT_EQ(treeText({}), "");
}

}  // namespace
}  // namespace xl
