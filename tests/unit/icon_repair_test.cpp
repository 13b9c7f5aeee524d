#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/fake/fake_host.h"
#include "tools/icon_repair.h"
#include "window/bindings.h"
#include "window/definition.h"

namespace xl {
namespace {

const std::string kPath(kShellIconSizePath);

struct IconCase {
    const char* name;
    std::optional<std::string> stored;  // nullopt: no value yet
    std::string bumped;                 // the first write
    std::string restored;               // the second write, and what is left
};

const IconCase kIconCases[] = {
    {"NoValueTakenAs32", std::nullopt, "33", "32"},
    {"Whole", "48", "49", "48"},
    {"NotANumberCountsAsZero", "abc", "1", "abc"},
    {"Fraction", "12.5", "13.5", "12.5"},
};

class IconRepair : public ::testing::TestWithParam<IconCase> {};

TEST_P(IconRepair, BumpsBroadcastsRestoresBroadcastsReports) {
    const IconCase& c = GetParam();
    fake::FakeHost fake;
    if (c.stored) fake.setRegistryValue(kPath, *c.stored);
    ProgramState state;
    BoundEvents events{fake.host(), state};

    events.deliver(ctl::按钮3, Event::Click);

    EXPECT_EQ(fake.registryWrites(),
              (std::vector<std::string>{kPath + "=" + c.bumped, kPath + "=" + c.restored}));
    EXPECT_EQ(fake.registryValue(kPath), c.restored);
    const auto broadcasts = fake.broadcasts();
    ASSERT_EQ(broadcasts.size(), 2u);
    for (const fake::Broadcast& b : broadcasts) {
        EXPECT_EQ(b.window, 0xFFFFu);
        EXPECT_EQ(b.message, 0x001Au);
        EXPECT_EQ(b.wParam, 7074996u);
        EXPECT_EQ(b.lParam, 0);
        EXPECT_GT(b.timeoutMs, 0u);  // a hung window cannot hold the click forever
    }
    const auto boxes = fake.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "修复完毕！");
    EXPECT_EQ(boxes[0].style, 0u);
    EXPECT_FALSE(boxes[0].title.has_value());
}

INSTANTIATE_TEST_SUITE_P(Values, IconRepair, ::testing::ValuesIn(kIconCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IconRepairTwice, SecondClickDoesTheSameAndLeavesTheSameValue) {
    fake::FakeHost fake;
    fake.setRegistryValue(kPath, "48");
    onRepairIconsClick(fake.host().registry, fake.host().system, fake.host().dialogs);
    onRepairIconsClick(fake.host().registry, fake.host().system, fake.host().dialogs);
    EXPECT_EQ(fake.registryWrites(),
              (std::vector<std::string>{kPath + "=49", kPath + "=48", kPath + "=49", kPath + "=48"}));
    EXPECT_EQ(fake.broadcasts().size(), 4u);
    EXPECT_EQ(fake.registryValue(kPath), "48");
}

TEST(IconRepairFailure, RefusedWriteIsReportedNotAnnounced) {
    fake::FakeHost fake;
    fake.setRegistryValue(kPath, "32");
    fake.failCall(fake::HostCall::WriteText);
    onRepairIconsClick(fake.host().registry, fake.host().system, fake.host().dialogs);

    EXPECT_TRUE(fake.broadcasts().empty());  // nothing changed, nothing to re-read
    EXPECT_EQ(fake.registryValue(kPath), "32");
    const auto boxes = fake.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kRepairFailed);
    EXPECT_NE(boxes[0].text, "修复完毕！");
}

TEST(IconRepairFailure, FailedRestoreIsReportedAfterBothBroadcasts) {
    fake::FakeHost fake;
    fake.setRegistryValue(kPath, "32");
    int writes = 0;
    fake.failCall(fake::HostCall::WriteText, [&writes](std::string_view) { return ++writes == 2; });
    onRepairIconsClick(fake.host().registry, fake.host().system, fake.host().dialogs);

    EXPECT_EQ(fake.registryValue(kPath), "33");  // the restore was refused
    EXPECT_EQ(fake.broadcasts().size(), 2u);
    const auto boxes = fake.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kRepairFailed);
}

}  // namespace
}  // namespace xl
