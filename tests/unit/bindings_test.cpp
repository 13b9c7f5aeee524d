/*
 * Pins the table that ties a control and an event to a routine, and the way events travel through
 * it. The first two tests read the table directly: its rows, their order, and lookups that must
 * fail. The fixture then shows the start window on a fake host with the program's own event sink,
 * so that a simulated event takes the path through the sink, and the tests look for traces in
 * message boxes, processes and registry writes.
 */
#include "window/bindings.h"

#include <gtest/gtest.h>

#include "host/fake/fake_host.h"
#include "window/definition.h"

namespace xl {
namespace {

TEST(Bindings, EveryBindingInTheOrderOfTheDefinition) {
    struct Expected {
        ControlId control;
        Event event;
        std::string_view routine;
    } expected[] = {
        {ctl::主窗口, Event::Created, "onMainWindowCreated"},
        {ctl::超级链接框1, Event::SharedFirst, "onHyperlinkEvent"},
        {ctl::时钟1, Event::Tick, "onPatchTimer"},
        {ctl::按钮_检测漏洞, Event::Click, "onScanButtonClick"},
        {ctl::按钮_反选, Event::Click, "onInvertSelectionClick"},
        {ctl::按钮_全部不选中, Event::Click, "onSelectNoneClick"},
        {ctl::按钮_全部选中, Event::Click, "onSelectAllClick"},
        {ctl::按钮3, Event::Click, "onRepairIconsClick"},
        {ctl::按钮2, Event::Click, "onCleanButtonClick"},
        {ctl::选择框_所有用户, Event::Click, "onAllUsersClick"},
        {ctl::按钮1, Event::Click, "onOptimiseButtonClick"},
        {ctl::按钮_恢复, Event::Click, "onRestoreButtonClick"},
        {ctl::树型框1, Event::TreeFirst, "onTreeEvent"},
        {ctl::树型框1, Event::ContextMenu, "onInfoTreeContextMenu"},
        {ctl::高级选择夹1, Event::PageChanged, "onTabChanged"},
    };
    auto table = bindings();
    // Stops the test on a different row count, since the loop below indexes expected by the
    // table's size.
    ASSERT_EQ(table.size(), std::size(expected));
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].control, expected[i].control) << i;
        EXPECT_EQ(table[i].event, expected[i].event) << i;
        EXPECT_EQ(table[i].routineName, expected[i].routine) << i;
        // Compares addresses, not contents: the lookup must return this very row of the shared
        // table. A second row with the same control and event would fail here, because one lookup
        // cannot return both.
        EXPECT_EQ(findBinding(expected[i].control, expected[i].event), &table[i]);
    }
}

TEST(Bindings, ControlsWithoutABindingAndUnboundEventsFindNothing) {
    for (ControlId id : {ctl::标签_状态, ctl::列表框_漏洞显示, ctl::标签1, ctl::分组框1, ctl::高级表格1,
                         ctl::进度条1, ctl::列表框1}) {
        for (Event e : {Event::Created, Event::Click, Event::Tick, Event::PageChanged, Event::SharedFirst,
                        Event::TreeFirst, Event::ContextMenu})
            EXPECT_EQ(findBinding(id, e), nullptr) << id;
    }
    // These controls do have rows, but for other events (按钮1 for Click, 时钟1 for Tick), so a lookup
    // that compared the control alone would fail here.
    EXPECT_EQ(findBinding(ctl::按钮1, Event::Tick), nullptr);
    EXPECT_EQ(findBinding(ctl::时钟1, Event::Click), nullptr);
    EXPECT_EQ(findBinding(ctl::按钮1, Event::ContextMenu), nullptr);  // the tree's menu is the only one
}

// The fake host delivers events to the bound routines, and the empty bindings change nothing.
class DeliveredEvents : public ::testing::Test {
  protected:
    // The body runs once all members exist, so events is ready when the window is shown. It must
    // stay declared after fake and state, which it is built from.
    DeliveredEvents() { fake.window().showStartWindow(kWindowDefinition, events); }
    fake::FakeHost fake;
    ProgramState state;
    BoundEvents events{fake.host(), state};
};

TEST_F(DeliveredEvents, EmptyRoutinesAndUnboundEventsChangeNothing) {
    const auto treeBefore = fake.control(ctl::树型框1).items.size();
    // The first two events have rows in the table, while the two clicks go to controls without
    // one; both paths must leave the host untouched.
    fake.deliver(ctl::超级链接框1, Event::SharedFirst);
    fake.deliver(ctl::树型框1, Event::TreeFirst);
    fake.click(ctl::标签_状态);
    fake.click(ctl::进度条1);
    EXPECT_EQ(fake.control(ctl::树型框1).items.size(), treeBefore);
    EXPECT_TRUE(fake.messageBoxes().empty());
    EXPECT_TRUE(fake.processRuns().empty());
    EXPECT_TRUE(fake.registryWrites().empty());
}

TEST_F(DeliveredEvents, AClickOnADisabledButtonIsNotDelivered) {
    fake.controls().setDisabled(ctl::按钮3, true);
    // 按钮3 has a Click row, so a missing binding cannot explain the silence.
    fake.click("按钮3");
    EXPECT_TRUE(fake.registryWrites().empty());
    EXPECT_TRUE(fake.messageBoxes().empty());
}

}  // namespace
}  // namespace xl
