// Icon repair: the setting is bumped by one and put back exactly as it was, type and data, with a broadcast
// after each write; a restore that fails says what the setting was left holding.
#include <gtest/gtest.h>

#include <functional>
#include <map>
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
constexpr std::uint32_t kSz = 1, kExpandSz = 2, kBinary = 3, kDword = 4, kQword = 11;

RegistryValue dword(std::uint32_t n) {
    return {kDword, std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                                static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)}};
}
RegistryValue qword(std::uint32_t n) {
    RegistryValue v = dword(n);
    return {kQword, v.data + std::string(4, '\0')};
}

// The current user's registry as typed values: every write recorded, a write refused when `refuse` says so
// for its number (1 for the first).
struct TypedRegistry final : Registry {
    std::map<std::string, RegistryValue> values;
    std::vector<RegistryValue> writes;
    std::function<bool(int)> refuse = [](int) { return false; };

    std::optional<RegistryValue> readValue(RegistryRoot root, std::string_view path) override {
        auto it = values.find(std::string(path));
        if (root != RegistryRoot::CurrentUser || it == values.end()) return std::nullopt;
        return it->second;
    }
    bool writeValue(RegistryRoot root, std::string_view path, const RegistryValue& value) override {
        writes.push_back(value);
        if (root != RegistryRoot::CurrentUser || refuse(static_cast<int>(writes.size()))) return false;
        values[std::string(path)] = value;
        return true;
    }
    // The repair reads and writes typed values only; text access would lose the type.
    std::string readText(RegistryRoot, std::string_view, std::string_view) override {
        ADD_FAILURE() << "read as text";
        return {};
    }
    bool writeText(RegistryRoot, std::string_view, std::string_view) override {
        ADD_FAILURE() << "written as text";
        return false;
    }
};

struct Click {
    fake::FakeHost fake;
    TypedRegistry registry;
    void operator()() { onRepairIconsClick(registry, fake.host().system, fake.host().dialogs); }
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
    {"DwordStaysADword", dword(48), dword(49), dword(48)},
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
    fake::FakeHost fake;
    TypedRegistry registry;
    if (c.stored) registry.values[kPath] = *c.stored;
    Host h = fake.host();
    Host host{h.window,    h.controls, h.dialogs,    h.files, h.database, registry,
              h.processes, h.system,   h.automation, h.wmi,   h.internet, h.threads};
    ProgramState state;
    BoundEvents events{host, state};

    events.deliver(ctl::按钮3, Event::Click);

    EXPECT_EQ(registry.writes, (std::vector<RegistryValue>{c.bumped, c.restored}));
    EXPECT_EQ(registry.values[kPath], c.restored);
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
    Click click;
    click.registry.values[kPath] = dword(48);
    click();
    click();
    EXPECT_EQ(click.registry.writes,
              (std::vector<RegistryValue>{dword(49), dword(48), dword(49), dword(48)}));
    EXPECT_EQ(click.fake.broadcasts().size(), 4u);
    EXPECT_EQ(click.registry.values[kPath], dword(48));
}

TEST(IconRepairFailure, RefusedFirstWriteIsReportedNotAnnounced) {
    Click click;
    click.registry.values[kPath] = {kSz, "32"};
    click.registry.refuse = [](int) { return true; };
    click();

    EXPECT_TRUE(click.fake.broadcasts().empty());  // nothing changed, nothing to re-read
    EXPECT_EQ(click.registry.values[kPath], (RegistryValue{kSz, "32"}));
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
        {"number", dword(32), dword(33),
         "修复失败：图标大小设置（Shell Icon Size）已改为33，未能改回原值32。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Click click;
        if (c.stored) click.registry.values[kPath] = *c.stored;
        click.registry.refuse = [](int write) { return write == 2; };
        click();

        EXPECT_EQ(click.registry.values[kPath], c.left);
        EXPECT_EQ(click.fake.broadcasts().size(), 2u);  // the windows re-read what the setting now holds
        ASSERT_EQ(click.fake.messageBoxes().size(), 1u);
        EXPECT_EQ(click.fake.messageBoxes()[0].text, c.box);
        EXPECT_NE(c.box, "修复完毕！");
        EXPECT_EQ(click.fake.messageBoxes()[0].style, 0x10u);
    }
}

}  // namespace
}  // namespace xl
