// Icon repair: the setting is bumped by one and put back exactly as it was, type and data, with a broadcast
// after each write; a restore that fails says what the setting was left holding.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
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
constexpr std::uint32_t kSz = 1, kExpandSz = 2, kBinary = 3, kQword = 11;

using fake::regDword;

RegistryValue qword(std::uint32_t n) {
    return {kQword, regDword(n).data + std::string(4, '\0')};
}

// The fake host with the icon setting as `stored` (none when nullopt). The repair reads and writes typed
// values only: text access would lose the type. The writes numbered in `refused` (1 for the first) fail.
struct Click {
    fake::FakeHost fake;
    explicit Click(const std::optional<RegistryValue>& stored, std::vector<int> refused = {}) {
        if (stored) fake.registry().set(RegistryRoot::CurrentUser, kPath, *stored);
        fake.failCall(fake::HostCall::ReadText, [](std::string_view) {
            ADD_FAILURE() << "read as text";
            return false;
        });
        fake.failCall(fake::HostCall::WriteValue, [refused, n = std::make_shared<int>(0)](std::string_view) {
            return std::find(refused.begin(), refused.end(), ++*n) != refused.end();
        });
    }
    void operator()() {
        Host h = fake.host();
        onRepairIconsClick(h.registry, h.system, h.dialogs, h.profiles);
    }
    std::optional<RegistryValue> left() { return fake.registry().value(RegistryRoot::CurrentUser, kPath); }
    std::vector<RegistryValue> writes() { return fake.registry().valueWrites(); }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : fake.messageBoxes()) out.push_back(b.text);
        return out;
    }
};

struct IconCase {
    const char* name;
    std::optional<RegistryValue> stored;  // nullopt: no value yet
    RegistryValue bumped;                 // the first write
    RegistryValue restored;               // the second write, and what is left
};

const IconCase kIconCases[] = {
    {"NoValueEndsAsText32", std::nullopt, {kSz, "33"}, {kSz, "32"}},
    {"Whole", RegistryValue{kSz, "48"}, {kSz, "49"}, {kSz, "48"}},
    {"NotANumberCountsAsZero", RegistryValue{kSz, "abc"}, {kSz, "1"}, {kSz, "abc"}},
    {"Fraction", RegistryValue{kSz, "12.5"}, {kSz, "13.5"}, {kSz, "12.5"}},
    {"ExpandableTextStaysExpandable", RegistryValue{kExpandSz, "48"}, {kExpandSz, "49"}, {kExpandSz, "48"}},
    {"DwordStaysADword", regDword(48), regDword(49), regDword(48)},
    {"QwordStaysAQword", qword(48), qword(49), qword(48)},
    // No number in any form: bumped as text, the type the shell reads, and put back byte for byte.
    {"BinaryPutBackAsItWas",
     RegistryValue{kBinary, std::string("\x30\x00", 2)},
     {kSz, "1"},
     RegistryValue{kBinary, std::string("\x30\x00", 2)}},
};

class IconRepair : public ::testing::TestWithParam<IconCase> {};

TEST_P(IconRepair, BumpsBroadcastsRestoresExactlyBroadcastsReports) {
    const IconCase& c = GetParam();
    Click click(c.stored);
    fake::FakeHost& fake = click.fake;
    ProgramState state;
    BoundEvents events{fake.host(), state};

    events.deliver(ctl::按钮3, Event::Click);

    EXPECT_TRUE(fake.registryWrites().empty());  // nothing written as text
    EXPECT_EQ(click.writes(), (std::vector<RegistryValue>{c.bumped, c.restored}));
    EXPECT_EQ(click.left(), c.restored);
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
    Click click(regDword(48));
    click();
    click();
    EXPECT_EQ(click.writes(),
              (std::vector<RegistryValue>{regDword(49), regDword(48), regDword(49), regDword(48)}));
    EXPECT_EQ(click.fake.broadcasts().size(), 4u);
    EXPECT_EQ(click.left(), regDword(48));
}

TEST(IconRepairFailure, RefusedFirstWriteIsReportedNotAnnounced) {
    Click click(RegistryValue{kSz, "32"}, {1, 2});
    click();

    EXPECT_TRUE(click.fake.broadcasts().empty());  // nothing changed, nothing to re-read
    EXPECT_EQ(click.left(), (RegistryValue{kSz, "32"}));
    EXPECT_EQ(click.boxTexts(), std::vector<std::string>{std::string(kRepairFailed)});
}

TEST(IconRepairFailure, FailedRestoreSaysTheSettingWasChangedAndNamesWhatItHolds) {
    struct Case {
        const char* name;
        std::optional<RegistryValue> stored;
        RegistryValue left;
        std::string box;
    };
    const Case cases[] = {
        {"missing value",
         std::nullopt,
         {kSz, "33"},
         "修复失败：图标大小设置（Shell Icon Size）已改为33，未能改回原值32。"},
        {"text",
         RegistryValue{kSz, "48"},
         {kSz, "49"},
         "修复失败：图标大小设置（Shell Icon Size）已改为49，未能改回原值48。"},
        {"number", regDword(32), regDword(33),
         "修复失败：图标大小设置（Shell Icon Size）已改为33，未能改回原值32。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Click click(c.stored, {2});
        click();

        EXPECT_EQ(click.left(), c.left);
        EXPECT_EQ(click.fake.broadcasts().size(), 2u);  // the windows re-read what the setting now holds
        ASSERT_EQ(click.fake.messageBoxes().size(), 1u);
        EXPECT_EQ(click.fake.messageBoxes()[0].text, c.box);
        EXPECT_NE(c.box, "修复完毕！");
        EXPECT_EQ(click.fake.messageBoxes()[0].style, 0x10u);
    }
}

}  // namespace
}  // namespace xl
