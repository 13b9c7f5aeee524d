#include <gtest/gtest.h>

#include "services/service_record.h"

namespace xl {
namespace {

const std::vector<RecordedService> kServices = {
    {"Alerter", {StartType::Manual, false, true}, "2026-12-13T04:05:06Z"},
    {"W32Time", {StartType::Automatic, true, true}, "2026-12-13T04:05:06Z"},
    {"Spooler", {StartType::Disabled, false, false}, "2026-12-14T23:59:59Z"},
    {"VSS", {StartType::Boot, false, false}, "2026-12-13T04:05:06Z"},
    {"RpcSs", {StartType::System, false, true}, "2026-12-13T04:05:06Z"},
};

TEST(ServiceRecord, WritesOneTabSeparatedLinePerServiceInSCsWordsAndReadsItBack) {
    const std::string text = formatRecord(kServices);
    EXPECT_NE(text.find("Alerter\tdemand\tno\trunning\t2026-12-13T04:05:06Z\n"), std::string::npos);
    EXPECT_NE(text.find("W32Time\tauto\tyes\trunning\t"), std::string::npos);
    EXPECT_NE(text.find("Spooler\tdisabled\tno\tstopped\t2026-12-14T23:59:59Z\n"), std::string::npos);
    EXPECT_NE(text.find("VSS\tboot\t"), std::string::npos);
    EXPECT_NE(text.find("RpcSs\tsystem\t"), std::string::npos);
    EXPECT_TRUE(text.starts_with("#")) << "a header says what the file holds";

    const ParsedRecord parsed = parseRecord(text);
    EXPECT_EQ(parsed.problem, "");
    EXPECT_EQ(parsed.services, kServices);
    EXPECT_EQ(parseRecord(formatRecord({})).services.size(), 0u);
}

TEST(ServiceRecord, ReadsWhatAnEditorLeavesAndSpellsKeysAsTheTables) {
    // Notepad's byte-order mark and CR LF, a blank line, a comment, a key in another letter case.
    const ParsedRecord parsed = parseRecord(
        "\xEF\xBB\xBF# note\r\n\r\nalerter\tdemand\tno\trunning\t2026-12-13T04:05:06Z\r\n"
        "W32TIME\tauto\tyes\tstopped\t2026-12-13T04:05:06Z");
    ASSERT_EQ(parsed.problem, "");
    ASSERT_EQ(parsed.services.size(), 2u);
    EXPECT_EQ(parsed.services[0].keyName, "Alerter");
    EXPECT_EQ(parsed.services[1].keyName, "W32Time");
    EXPECT_FALSE(parsed.services[1].state.running);
    EXPECT_NE(findRecorded(parsed.services, "w32time"), nullptr);
    EXPECT_EQ(findRecorded(parsed.services, "Spooler"), nullptr);
}

struct DamagedCase {
    std::string_view name;
    std::string_view text;
    std::string_view problem;
};

const DamagedCase kDamaged[] = {
    {"FourFields", "# x\nAlerter\tdemand\tno\trunning\n", "第2行：应有以制表符分隔的5项，实有4项"},
    {"SixFields", "Alerter\tdemand\tno\trunning\t2026-12-13T04:05:06Z\tx\n",
     "第1行：应有以制表符分隔的5项，实有6项"},
    {"SpacesForTabs", "Alerter demand no running 2026-12-13T04:05:06Z\n",
     "第1行：应有以制表符分隔的5项，实有1项"},
    {"ServiceTheProgramDoesNotHandle", "Dhcpx\tauto\tno\trunning\t2026-12-13T04:05:06Z\n",
     "第1行：“Dhcpx”不是本程序优化的服务"},
    {"OneServiceTwice",
     "VSS\tauto\tno\trunning\t2026-12-13T04:05:06Z\nvss\tdemand\tno\trunning\t2026-12-13T04:05:06Z\n",
     "第2行：服务“VSS”重复出现"},
    {"UnknownStartType", "VSS\tmanual\tno\trunning\t2026-12-13T04:05:06Z\n",
     "第1行：无法识别“VSS\tmanual\tno\trunning\t2026-12-13T04:05:06Z”"},
    {"UnknownDelayedFlag", "VSS\tauto\t1\trunning\t2026-12-13T04:05:06Z\n",
     "第1行：无法识别“VSS\tauto\t1\trunning\t2026-12-13T04:05:06Z”"},
    {"UnknownState", "VSS\tauto\tno\tpaused\t2026-12-13T04:05:06Z\n",
     "第1行：无法识别“VSS\tauto\tno\tpaused\t2026-12-13T04:05:06Z”"},
    {"TimeCutShort", "VSS\tauto\tno\trunning\t2026-12-13T04:05\n",
     "第1行：无法识别“VSS\tauto\tno\trunning\t2026-12-13T04:05”"},
    {"TruncatedMidLine", "VSS\tauto\tno\trunning\t2026-12-13T04:05:06Z\nW32Time\tau",
     "第2行：应有以制表符分隔的5项，实有2项"},
};

class DamagedRecord : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedRecord, IsRefusedWithTheLineAndWhatIsWrong) {
    const ParsedRecord parsed = parseRecord(GetParam().text);
    EXPECT_EQ(parsed.problem, GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedRecord, testing::ValuesIn(kDamaged),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace xl
