/*
 * Checks the tree items the information page adds while its window is being built, with the fake
 * host answering the WMI queries. A test first arranges the WMI classes, failures or a closed
 * window on the fake, because fillTree shows the window and the queries run inside that call. It
 * then compares the added items, as pairs of parent node and text, with what the answers should
 * give. Program state and the fake's records of pumps, prefetches and queries are read only after
 * the fill.
 */
#include <gtest/gtest.h>

#include "app/program_state.h"
#include "app/text_rules.h"
#include "tests/unit/sysinfo_fixture.h"
#include "window/bindings.h"
#include "window/definition.h"

namespace xl {
namespace {

using namespace xl::testing;

// Equality covers both parent and text, so a right line under the wrong node fails a comparison.
struct Item {
    TreeItem parent;
    std::string text;
    bool operator==(const Item&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints a readable parent and text when
// vectors differ.
void PrintTo(const Item& item, std::ostream* os) {
    *os << item.parent << ":" << item.text;
}

// Builds the window, which runs the page's routine through its binding; returns the items it added.
std::vector<Item> fillTree(fake::FakeHost& fake, ProgramState& state) {
    BoundEvents events{fake.host(), state};
    // EXPECT, since ASSERT cannot be used in a function that returns a value; a failure is
    // recorded and the items are still collected.
    EXPECT_TRUE(fake.window().showStartWindow(kWindowDefinition, events));
    std::vector<Item> added;
    auto items = fake.control(ctl::树型框1).items;
    // The tree starts with the kTreeItems of the window definition, so what the page added begins
    // at that index. With nothing added the loop does not run and the result is empty.
    for (std::size_t i = kTreeItems.size(); i < items.size(); ++i)
        added.push_back({items[i].parent, items[i].text});
    return added;
}

std::vector<Item> under(const std::vector<Item>& items, TreeItem parent) {
    std::vector<Item> out;
    for (const Item& i : items)
        if (i.parent == parent) out.push_back(i);
    return out;
}

TEST(InformationPage, CompleteMachineFillsBothNodesInQueryOrder) {
    fake::FakeHost fake;
    setCompleteMachine(fake);
    ProgramState state;
    std::vector<Item> items = fillTree(fake, state);

    const auto& answers = completeMachineAnswers();
    // Queries are numbered from 1 and the answers stored from 0: lines(12) reads index 11. A
    // number out of range throws instead of reading past the end.
    auto lines = [&](int number) { return answers.at(static_cast<std::size_t>(number - 1)).lines; };
    std::vector<Item> expected = {{treeitem::kSystemInfo, "计算机名：WORKSTATION-7"}};
    for (const std::string& l : lines(12)) expected.push_back({treeitem::kSystemInfo, l});
    // Queries 1 and 12 are left out because their items belong to the system node, expected above.
    // Only query 10 gets its label added here; the other lines already hold theirs.
    for (int n : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14})
        for (const std::string& l : lines(n))
            expected.push_back({treeitem::kHardwareInfo, n == 10 ? "MAC：" + l : l});
    EXPECT_EQ(items, expected);
    // The computer name plus seven lines of query 12.
    EXPECT_EQ(under(items, treeitem::kSystemInfo).size(), 8u);
    EXPECT_EQ(under(items, treeitem::kHardwareInfo).size(), 47u);

    // The working lines and their counter must be back at empty and zero once the page is filled.
    EXPECT_TRUE(state.g_infoLines.empty());
    EXPECT_EQ(state.g_infoLineNo, 0);
    EXPECT_EQ(fake.pendingEventPumps(), 14);  // once per query
    // The fourteen queries are announced up front, exactly as they are then asked.
    EXPECT_EQ(fake.wmiPrefetches().size(), 14u);
    EXPECT_EQ(fake.wmiPrefetches(), fake.wmiQueries());
}

TEST(InformationPage, EmptyAnswersLeaveOnlyTheSingleItemSteps) {
    fake::FakeHost fake;
    ProgramState state;
    // An answer that is split into lines adds nothing when empty, but a single-item step adds its
    // item regardless. The blank hardware item is the serial number's.
    EXPECT_EQ(fillTree(fake, state), (std::vector<Item>{{treeitem::kSystemInfo, "计算机名："},
                                                        {treeitem::kHardwareInfo, ""},
                                                        {treeitem::kHardwareInfo, "MAC："}}));
}

TEST(InformationPage, LineBreaksSplitEveryValueButTheSerialNumber) {
    fake::FakeHost fake;
    fake.setWmiClass("Win32_PhysicalMedia", {{{"SerialNumber", T("AB\r\nCD")}}});
    fake.setWmiClass("Win32_baseboard", {{{"product", T("X99\r\n rev 2")}}});
    // The computer system answers without a memory size: the memory line keeps its label and unit.
    fake.setWmiClass("Win32_ComputerSystem", {{{"Name", T("PC\r\nTWO")}}});
    ProgramState state;
    // The product's line break gives two items, with the label on the first only and the leading
    // space of the second kept. The computer name, like the serial number, stays one item with its
    // break inside.
    EXPECT_EQ(fillTree(fake, state), (std::vector<Item>{{treeitem::kSystemInfo, "计算机名：PC\r\nTWO"},
                                                        {treeitem::kHardwareInfo, "主板.型号:X99"},
                                                        {treeitem::kHardwareInfo, " rev 2"},
                                                        {treeitem::kHardwareInfo, "硬盘.序列号:AB\r\nCD"},
                                                        {treeitem::kHardwareInfo, "内存.大小:MB"},
                                                        {treeitem::kHardwareInfo, "MAC："}}));
}

TEST(InformationPage, AFailedOperatingSystemQueryLeavesTheOtherSteps) {
    fake::FakeHost fake;
    setCompleteMachine(fake);
    fake.failCall(fake::HostCall::WmiInstances,
                  [](std::string_view cls) { return cls == "Win32_OperatingSystem"; });
    // Set after setCompleteMachine so that the empty class replaces the machine's drives. Four of
    // the 47 hardware lines go, which leaves the 43 below.
    fake.setWmiClass("Win32_CDROMDrive", {});
    ProgramState state;
    std::vector<Item> items = fillTree(fake, state);
    EXPECT_EQ(under(items, treeitem::kSystemInfo),
              (std::vector<Item>{{treeitem::kSystemInfo, "计算机名：WORKSTATION-7"}}));
    std::vector<Item> hardware = under(items, treeitem::kHardwareInfo);
    ASSERT_EQ(hardware.size(), 43u);  // no CD-ROM lines
    EXPECT_EQ(hardware[34].text, "MAC：00:1C:42:8A:3F:10");
    EXPECT_EQ(hardware[35].text, "高速缓存.级别:3");
}

TEST(InformationPage, StopsWhenTheWindowClosesDuringAPump) {
    fake::FakeHost fake;
    setCompleteMachine(fake);
    // Closed before the window is shown, so the page has to stop before its first query, not
    // merely before the next one.
    fake.close();
    ProgramState state;
    EXPECT_TRUE(fillTree(fake, state).empty());
    EXPECT_TRUE(fake.wmiQueries().empty());
}

}  // namespace
}  // namespace xl
