/*
 * Checks the texts built from WMI answers for the numbered hardware categories. Each test fills a
 * fake host with instances of a WMI class, asks for a category by number, and compares the
 * labelled lines that come back. The fake also logs its queries as class and property names, so
 * several tests check what was asked as well as what was answered. The cases cover missing values,
 * rounding, trimming, the choice of a network adapter and the second source for the memory size.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "sysinfo/hardware_categories.h"
#include "sysinfo/hardware_query.h"
#include "tests/unit/sysinfo_fixture.h"

namespace xl {
namespace {

using namespace xl::testing;

// An empty log gives an empty text, since back() on an empty vector is undefined.
std::string lastQuery(const fake::FakeHost& fake) {
    auto queries = fake.wmiQueries();
    return queries.empty() ? "" : queries.back();
}

TEST(HardwareQuery, EveryCategoryOfACompleteMachine) {
    fake::FakeHost fake;
    setCompleteMachine(fake);
    // Stops here if a category has no expected answer, so the loop cannot pass with a gap in it.
    ASSERT_EQ(completeMachineAnswers().size(), static_cast<std::size_t>(kCategoryCount));
    for (const CategoryCase& c : completeMachineAnswers()) {
        SCOPED_TRACE(std::string(c.key));
        EXPECT_EQ(hardwareCategory(c.number).key, c.key);
        EXPECT_EQ(queryHardwareInfo(fake.host().wmi, c.number), joinLines(c.lines));
        // One query per category, naming only the properties the answer shows.
        EXPECT_EQ(lastQuery(fake), c.query);
    }
    // The check in the loop sees only the latest query; the total also catches a category that
    // asked something else before it.
    EXPECT_EQ(fake.wmiQueries().size(), static_cast<std::size_t>(kCategoryCount));
}

TEST(HardwareQuery, CategoryDefaultsToTheComputerNameAndStaysWithinTheTable) {
    fake::FakeHost fake;
    setCompleteMachine(fake);
    EXPECT_EQ(queryHardwareInfo(fake.host().wmi), "WORKSTATION-7");
    EXPECT_THROW(queryHardwareInfo(fake.host().wmi, 0), std::out_of_range);
    // 15 is the first number past the table, so this literal has to move when a category is added.
    EXPECT_THROW(queryHardwareInfo(fake.host().wmi, 15), std::out_of_range);
}

TEST(HardwareQuery, NullAndMissingPropertiesLeaveTheLabelAlone) {
    fake::FakeHost fake;
    // Null in a plain line, in the resolution pair and in the rounded size; the rest of the class absent.
    fake.setWmiClass("Win32_VideoController", {{{"Caption", Variant::null()},
                                                {"CurrentHorizontalResolution", Variant::null()},
                                                {"CurrentVerticalResolution", I(768)},
                                                {"AdapterRAM", Variant::null()}}});
    // A null becomes an empty text while the fixed parts around it stay: the missing width leaves
    // "×768", and the missing memory size leaves "MB" with no zero before it.
    EXPECT_EQ(
        queryHardwareInfo(fake.host().wmi, 7),
        "显卡.型号:\r\n显卡.当前屏幕分辨率:×768\r\n显卡.视频构架:\r\n显卡.存储器类型:\r\n显卡.显存:MB\r\n"
        "显卡.当前位像素:\r\n显卡.名称:\r\n显卡.最大刷新率:\r\n显卡.最低刷新率:\r\n显卡.适配器DAC类型:\r\n"
        "显卡.视频处理器型号:");
    // An instance without any of the asked properties still answers, with every label.
    fake.setWmiClass("Win32_DiskDrive", {{}});
    // One instance without properties is not the same as no instance at all, which gives an empty
    // answer without labels.
    EXPECT_EQ(
        queryHardwareInfo(fake.host().wmi, 4),
        "硬盘.型号:\r\n硬盘.介质类型:\r\n硬盘.制造商:\r\n硬盘.描述:\r\n硬盘.磁头柱面数:\r\n硬盘.磁头数:\r\n"
        "硬盘.磁道扇区:\r\n硬盘.大小:GB");
}

TEST(HardwareQuery, ValuesRenderAsTheScriptWouldJoinThem) {
    struct Case {
        const char* name;
        Variant value;
        const char* line;
    };
    const Case cases[] = {
        {"true", B(true), "BIOS.基本的BIOS:True"},
        {"false", B(false), "BIOS.基本的BIOS:False"},
        {"number", I(-7), "BIOS.基本的BIOS:-7"},
        {"double", Variant::ofDouble(2.25), "BIOS.基本的BIOS:2.25"},
        {"text", T("是"), "BIOS.基本的BIOS:是"},
        {"empty", Variant::empty(), "BIOS.基本的BIOS:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::FakeHost fake;
        fake.setWmiClass("Win32_BIOS", {{{"Name", T("n")}, {"PrimaryBIOS", c.value}}});
        std::string answer = queryHardwareInfo(fake.host().wmi, 8);
        // The value under test is on the last line of this category. Without a line break rfind
        // gives npos, and npos + 1 wraps to 0, so the whole answer would be compared.
        EXPECT_EQ(answer.substr(answer.rfind('\n') + 1), c.line);
    }
}

TEST(HardwareQuery, RoundedSizesRoundHalvesToEvenAndReadUnsigned) {
    constexpr std::int64_t MiB = 1024 * 1024;
    struct Case {
        const char* name;
        Variant adapterRam;
        const char* line;
    };
    // 5 * MiB / 2 is exactly 2.5 MiB and goes to the even 2, 3.5 goes to 4, and a single byte
    // above 2.5 is enough for 3. A negative number is read as unsigned 32-bit: -1048576 +
    // 4294967296 = 4293918720, which is 4095 MiB.
    const Case cases[] = {
        {"two and a half MiB rounds down to even", I(5 * MiB / 2), "显卡.显存:2MB"},
        {"three and a half MiB rounds up to even", I(7 * MiB / 2), "显卡.显存:4MB"},
        {"just over a half rounds up", I(5 * MiB / 2 + 1), "显卡.显存:3MB"},
        {"zero", I(0), "显卡.显存:0MB"},
        // 0xFFF00000 arrives as a negative signed 32-bit value; it is 4095 MiB.
        {"unsigned beyond 2 GiB", I(-1048576), "显卡.显存:4095MB"},
        {"exactly 2 GiB", I(-2147483648LL), "显卡.显存:2048MB"},
        {"a numeric text", T(" 268435456 "), "显卡.显存:256MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::FakeHost fake;
        fake.setWmiClass("Win32_VideoController", {{{"AdapterRAM", c.adapterRam}}});
        std::string answer = queryHardwareInfo(fake.host().wmi, 7);
        // The line breaks on both sides make this a match of the whole line, so "12MB" could not
        // pass for "2MB".
        EXPECT_NE(answer.find(std::string("\r\n") + c.line + "\r\n"), std::string::npos) << answer;
    }
}

TEST(HardwareQuery, Uint64TextsTakePartInTheArithmetic) {
    fake::FakeHost fake;
    // 2.5 GiB and 3.5 GiB disks: the halves go to the even neighbour here too.
    fake.setWmiClass("Win32_DiskDrive", {{{"Size", T("2684354560")}}});
    EXPECT_TRUE(queryHardwareInfo(fake.host().wmi, 4).ends_with("硬盘.大小:2GB"));
    fake.setWmiClass("Win32_DiskDrive", {{{"Size", T("3758096384")}}});
    EXPECT_TRUE(queryHardwareInfo(fake.host().wmi, 4).ends_with("硬盘.大小:4GB"));
    // This size is counted in KiB, so a single division by 1024 gives MiB: 16777216 / 1024 =
    // 16384.
    fake.setWmiClass("Win32_OperatingSystem", {{{"TotalVisibleMemorySize", T("16777216")}}});
    EXPECT_TRUE(queryHardwareInfo(fake.host().wmi, 12).ends_with("操作系统.内存大小:16384MB"));
    // A text that is no number makes the script's division fail: the category answers nothing.
    fake.setWmiClass("Win32_DiskDrive", {{{"Model", T("m")}, {"Size", T("unknown")}}});
    // The failed division also costs the model line, although its value was fine.
    EXPECT_EQ(queryHardwareInfo(fake.host().wmi, 4), "");
}

TEST(HardwareQuery, TrimsOnlyTheEndsOfTheWholeAnswer) {
    fake::FakeHost fake;
    fake.setWmiClass("Win32_ComputerSystem", {{{"Name", T(" \t PC-1 　")}}});  // ends with U+3000
    EXPECT_EQ(queryHardwareInfo(fake.host().wmi, 1), "PC-1");
    fake.setWmiClass("Win32_SoundDevice", {{{"Caption", T("  a  ")},
                                            {"Description", T(" b ")},
                                            {"Name", Variant::null()},
                                            {"Manufacturer", T("  c  ")}}});
    // The leading blanks of the first value stay because its label stands before them; only the
    // blanks after the last value are at an end of the answer.
    EXPECT_EQ(queryHardwareInfo(fake.host().wmi, 6),
              "声卡.型号:  a  \r\n声卡.描述: b \r\n声卡.名称:\r\n声卡.制造商:  c");
    fake.setWmiClass("Win32_NetworkAdapterConfiguration",
                     {{{"IPEnabled", B(true)}, {"MacAddress", T("  00:11  ")}}});
    // This category has no label, so both ends of the address are trimmed.
    EXPECT_EQ(queryHardwareInfo(fake.host().wmi, 10), "00:11");
}

TEST(HardwareQuery, MacIsTheFirstIpEnabledAdapter) {
    struct Case {
        const char* name;
        std::vector<Props> adapters;
        const char* answer;
    };
    // False, null and a missing property all count as not enabled, so AA, BB and CC are passed
    // over and DD is taken before EE. An enabled adapter with a null address gives an empty text.
    const std::vector<Case> cases = {
        {"skips adapters that are not IP-enabled",
         {{{"IPEnabled", B(false)}, {"MacAddress", T("AA")}},
          {{"IPEnabled", Variant::null()}, {"MacAddress", T("BB")}},
          {{"MacAddress", T("CC")}},
          {{"IPEnabled", B(true)}, {"MacAddress", T("DD")}},
          {{"IPEnabled", B(true)}, {"MacAddress", T("EE")}}},
         "DD"},
        {"no IP-enabled adapter", {{{"IPEnabled", B(false)}, {"MacAddress", T("AA")}}}, ""},
        {"an IP-enabled adapter without an address",
         {{{"IPEnabled", B(true)}, {"MacAddress", Variant::null()}}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::FakeHost fake;
        fake.setWmiClass("Win32_NetworkAdapterConfiguration", c.adapters);
        EXPECT_EQ(queryHardwareInfo(fake.host().wmi, 10), c.answer);
    }
}

TEST(HardwareQuery, NoInstanceOrNoAnswerGivesAnEmptyText) {
    fake::FakeHost empty;
    for (int n = 1; n <= kCategoryCount; ++n) EXPECT_EQ(queryHardwareInfo(empty.host().wmi, n), "") << n;

    fake::FakeHost failing;
    // The data is complete, so the empty answers below come from the failing call alone.
    setCompleteMachine(failing);
    failing.failCall(fake::HostCall::WmiInstances);  // a query that fails or times out yields no instance
    for (int n = 1; n <= kCategoryCount; ++n) EXPECT_EQ(queryHardwareInfo(failing.host().wmi, n), "") << n;
}

TEST(HardwareQuery, MemoryComesFromTheComputerSystemWhenTheOldClassIsGone) {
    fake::FakeHost fake;
    fake.setWmiClass("Win32_ComputerSystem", {{{"Name", T("PC")}, {"TotalPhysicalMemory", T("8588746752")}}});
    // 8588746752 bytes are 8190.87 MiB.
    EXPECT_EQ(queryHardwareInfo(fake.host().wmi, 9), "内存.大小:8191MB");
    // The order matters: the old class is asked first, and the computer system only after it gave
    // no instance.
    EXPECT_EQ(fake.wmiQueries(),
              (std::vector<std::string>{"Win32_LogicalMemoryConfiguration:TotalPhysicalMemory",
                                        "Win32_ComputerSystem:TotalPhysicalMemory"}));

    // Where the old class answers, it alone is asked.
    fake::FakeHost old;
    setCompleteMachine(old);
    EXPECT_EQ(queryHardwareInfo(old.host().wmi, 9), "内存.大小:2047MB");
    EXPECT_EQ(old.wmiQueries().size(), 1u);
}

}  // namespace
}  // namespace xl
