// A machine on which every hardware class has an instance, and the answers it gives.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/fake/fake_host.h"

namespace xl::testing {

using Props = std::map<std::string, Variant>;

// The three helpers fix the variant type of a property. The type matters because the same kind of
// value comes in both forms: the memory size of Win32_ComputerSystem is text, that of
// Win32_LogicalMemoryConfiguration a number.
inline Variant T(std::string s) {
    return Variant::ofText(std::move(s));
}
// A number is expected in plain decimal digits: I(255) for TotalHeads becomes "硬盘.磁头数:255".
inline Variant I(std::int64_t i) {
    return Variant::ofInt(i);
}
// A boolean is expected as a capitalised word: B(true) for PrimaryBIOS becomes
// "BIOS.基本的BIOS:True".
inline Variant B(bool b) {
    return Variant::ofBool(b);
}

// One expected answer. The table below fills the fields by position, so a field added or moved
// here means changing every row.
struct CategoryCase {
    int number;
    // A view, not a copy: the table passes string literals, which live as long as the program. A
    // key taken from a temporary string would dangle.
    std::string_view key;
    // The text holds property names in the order asked, so order and letter case count when it is
    // compared. Category 2 asks for "product" while the machine stores "Product", so the lookup
    // has to ignore case.
    std::string query;               // what the fake records: "Class:Prop1,Prop2"
    // Not always one line per property: category 7 joins two properties into one resolution line,
    // and category 10 asks for IPEnabled without showing it.
    std::vector<std::string> lines;  // the answer, split at CR LF
};

// Each call names a class and lists its instances; each instance is a map from property to value.
// The expected texts in completeMachineAnswers() are derived from these values by hand, so a
// change here needs the matching change there.
inline void setCompleteMachine(fake::FakeHost& fake) {
    // Category 1 asks for Name alone, so no expected line comes from the memory size.
    fake.setWmiClass("Win32_ComputerSystem",
                     {{{"Name", T("WORKSTATION-7")}, {"TotalPhysicalMemory", T("8589934592")}}});
    fake.setWmiClass("Win32_baseboard", {{{"Product", T("P8H61-M LX")}}});
    fake.setWmiClass("Win32_Processor", {{{"ProcessorId", T("BFEBFBFF000306A9")}}});
    // Two disks, of which only the first may appear in the answer. Its size is 500105249280 /
    // 1024³ = 465.76, expected as 466GB, so the value is rounded and not cut off. The geometry
    // agrees with it: 60801 × 255 × 63 sectors of 512 bytes give the same number of bytes.
    fake.setWmiClass("Win32_DiskDrive", {{{"Model", T("ST500DM002-1BD142")},
                                          {"MediaType", T("Fixed hard disk media")},
                                          {"Manufacturer", T("(标准磁盘驱动器)")},
                                          {"Description", T("磁盘驱动器")},
                                          {"TotalCylinders", T("60801")},
                                          {"TotalHeads", I(255)},
                                          {"SectorsPerTrack", I(63)},
                                          {"Size", T("500105249280")}},
                                         {{"Model", T("second disk")}, {"Size", T("1")}}});
    // The first serial number has blanks on both sides, two before and four after, which shows
    // which end is trimmed. The second instance must not reach the answer.
    fake.setWmiClass("Win32_PhysicalMedia",
                     {{{"SerialNumber", T("  W0Q6ABCD    ")}}, {{"SerialNumber", T("X")}}});
    // Caption and Description hold the same text and still give two lines: equal values are not
    // merged.
    fake.setWmiClass("Win32_SoundDevice", {{{"Caption", T("Realtek High Definition Audio")},
                                            {"Description", T("Realtek High Definition Audio")},
                                            {"Name", T("Realtek HD Audio")},
                                            {"Manufacturer", T("Realtek")}}});
    // Description ends in a blank that stays in the expected line, which has other lines after it;
    // the serial number of category 5, at the end of its answer, loses its trailing blanks.
    // AdapterRAM is in bytes: 1073741824 / 1024² = 1024MB. The two resolution values become the
    // single text 1024×768.
    fake.setWmiClass("Win32_VideoController", {{{"Caption", T("NVIDIA GeForce GT 630")},
                                                {"CurrentHorizontalResolution", I(1024)},
                                                {"CurrentVerticalResolution", I(768)},
                                                {"VideoArchitecture", I(5)},
                                                {"VideoMemoryType", I(2)},
                                                {"AdapterRAM", I(1073741824)},
                                                {"CurrentBitsPerPixel", I(32)},
                                                {"Description", T("NVIDIA GeForce GT 630 ")},
                                                {"MaxRefreshRate", I(75)},
                                                {"MinRefreshRate", I(60)},
                                                {"AdapterDACType", T("Integrated RAMDAC")},
                                                {"VideoProcessor", T("GeForce GT 630")}}});
    // The null InstallDate covers a property without a value: its label is still expected, with
    // nothing after the colon, and the line is not dropped.
    fake.setWmiClass("Win32_BIOS", {{{"Name", T("Default System BIOS")},
                                     {"Manufacturer", T("American Megatrends Inc.")},
                                     {"InstallDate", Variant::null()},
                                     {"Caption", T("Default System BIOS")},
                                     {"SerialNumber", T("System Serial Number")},
                                     {"SMBIOSBIOSVersion", T("0405")},
                                     {"PrimaryBIOS", B(true)}}});
    // This count is in KiB, unlike the byte count of Win32_ComputerSystem. Rounding and cutting
    // off both give 2047 here; the disk size is the value that tells them apart.
    fake.setWmiClass("Win32_LogicalMemoryConfiguration", {{{"TotalPhysicalMemory", I(2096632)}}});
    // The order of the adapters matters. The first has IP disabled and must be skipped, the second
    // is the expected answer, and the third, also enabled, shows that the search stops at the
    // first match. The address is expected without a label.
    fake.setWmiClass("Win32_NetworkAdapterConfiguration",
                     {{{"IPEnabled", B(false)}, {"MacAddress", T("00:50:56:C0:00:01")}},
                      {{"IPEnabled", B(true)}, {"MacAddress", T("00:1C:42:8A:3F:10")}},
                      {{"IPEnabled", B(true)}, {"MacAddress", T("00:1C:42:8A:3F:11")}}});
    // The labels do not mirror the property names: Manufacturer is shown under 光驱.类型, and Caption
    // under 光驱.厂家及型号.
    fake.setWmiClass("Win32_CDROMDrive", {{{"Drive", T("E:")},
                                           {"Manufacturer", T("(标准 CD-ROM 驱动器)")},
                                           {"Description", T("CD-ROM 驱动器")},
                                           {"Caption", T("HL-DT-ST DVDRAM GH22NS50")}}});
    // Two sizes are treated differently: TotalVisibleMemorySize is converted from KiB to 2047MB,
    // while SizeStoredInPagingFiles is shown as it stands. The install date and the name with its
    // bars also pass through unchanged.
    fake.setWmiClass(
        "Win32_OperatingSystem",
        {{{"Name", T("Microsoft Windows XP Professional|C:\\WINDOWS|\\Device\\Harddisk0\\Partition1")},
          {"OSType", I(18)},
          {"CodeSet", T("936")},
          {"InstallDate", T("20090315103012.000000+480")},
          {"SizeStoredInPagingFiles", T("2095104")},
          {"Caption", T("Microsoft Windows XP Professional")},
          {"TotalVisibleMemorySize", T("2096632")}}});
    // These codes are shown as bare numbers. Level and WritePolicy share the value 3, and
    // ErrorCorrectType and CacheType share 5, so for these pairs a swap of values would not show
    // in the lines.
    fake.setWmiClass("Win32_CacheMemory", {{{"Level", I(3)},
                                            {"WritePolicy", I(3)},
                                            {"ErrorCorrectType", I(5)},
                                            {"CacheType", I(5)},
                                            {"Associativity", I(7)},
                                            {"ReplacementPolicy", I(2)}}});
    fake.setWmiClass("Win32_SystemSlot", {{{"SlotDesignation", T("PCI1")}, {"MaxDataWidth", I(3)}}});
}

// The answers of the complete machine, by category number.
inline const std::vector<CategoryCase>& completeMachineAnswers() {
    // Built on the first call and kept until the program ends, so the returned reference, and
    // references to single cases, stay valid in every test.
    static const std::vector<CategoryCase> cases = {
        {1, "计算机名", "Win32_ComputerSystem:Name", {"WORKSTATION-7"}},
        {2, "主板", "Win32_baseboard:product", {"主板.型号:P8H61-M LX"}},
        {3, "CPUID", "Win32_Processor:ProcessorId", {"CPU.序列号:BFEBFBFF000306A9"}},
        {4,
         "硬盘",
         "Win32_DiskDrive:Model,MediaType,Manufacturer,Description,TotalCylinders,TotalHeads,SectorsPerTrack,"
         "Size",
         {"硬盘.型号:ST500DM002-1BD142", "硬盘.介质类型:Fixed hard disk media",
          "硬盘.制造商:(标准磁盘驱动器)", "硬盘.描述:磁盘驱动器", "硬盘.磁头柱面数:60801", "硬盘.磁头数:255",
          "硬盘.磁道扇区:63", "硬盘.大小:466GB"}},
        // Leading blanks follow the label, so only the trailing ones go.
        {5, "硬盘序列号", "Win32_PhysicalMedia:SerialNumber", {"硬盘.序列号:  W0Q6ABCD"}},
        {6,
         "声卡",
         "Win32_SoundDevice:Caption,Description,Name,Manufacturer",
         {"声卡.型号:Realtek High Definition Audio", "声卡.描述:Realtek High Definition Audio",
          "声卡.名称:Realtek HD Audio", "声卡.制造商:Realtek"}},
        {7,
         "显卡",
         "Win32_VideoController:Caption,CurrentHorizontalResolution,CurrentVerticalResolution,"
         "VideoArchitecture,"
         "VideoMemoryType,AdapterRAM,CurrentBitsPerPixel,Description,MaxRefreshRate,MinRefreshRate,"
         "AdapterDACType,"
         "VideoProcessor",
         {"显卡.型号:NVIDIA GeForce GT 630", "显卡.当前屏幕分辨率:1024×768", "显卡.视频构架:5",
          "显卡.存储器类型:2", "显卡.显存:1024MB", "显卡.当前位像素:32", "显卡.名称:NVIDIA GeForce GT 630 ",
          "显卡.最大刷新率:75", "显卡.最低刷新率:60", "显卡.适配器DAC类型:Integrated RAMDAC",
          "显卡.视频处理器型号:GeForce GT 630"}},
        {8,
         "BIOS",
         "Win32_BIOS:Name,Manufacturer,InstallDate,Caption,SerialNumber,SMBIOSBIOSVersion,PrimaryBIOS",
         {"BIOS.版本号:Default System BIOS", "BIOS.制造商:American Megatrends Inc.",
          "BIOS.安装日期:", "BIOS.标题:Default System BIOS", "BIOS.序列号:System Serial Number",
          "BIOS.SMBIOS的BIOS版本:0405", "BIOS.基本的BIOS:True"}},
        // 2096632 KiB is 2047.49 MiB.
        {9, "内存", "Win32_LogicalMemoryConfiguration:TotalPhysicalMemory", {"内存.大小:2047MB"}},
        {10, "MAC", "Win32_NetworkAdapterConfiguration:MacAddress,IPEnabled", {"00:1C:42:8A:3F:10"}},
        {11,
         "光驱",
         "Win32_CDROMDrive:Drive,Manufacturer,Description,Caption",
         {"光驱.盘符:E:", "光驱.类型:(标准 CD-ROM 驱动器)", "光驱.描述:CD-ROM 驱动器",
          "光驱.厂家及型号:HL-DT-ST DVDRAM GH22NS50"}},
        {12,
         "操作系统",
         "Win32_OperatingSystem:Name,OSType,CodeSet,InstallDate,SizeStoredInPagingFiles,Caption,"
         "TotalVisibleMemorySize",
         {"操作系统.名称及位置:Microsoft Windows XP Professional|C:\\WINDOWS|\\Device\\Harddisk0\\Partition1",
          "操作系统.类型:18", "操作系统.代码集:936", "操作系统.安装日期:20090315103012.000000+480",
          "操作系统.分页文件大小:2095104", "操作系统.名称:Microsoft Windows XP Professional",
          "操作系统.内存大小:2047MB"}},
        {13,
         "高速缓存",
         "Win32_CacheMemory:Level,WritePolicy,ErrorCorrectType,CacheType,Associativity,ReplacementPolicy",
         {"高速缓存.级别:3", "高速缓存.写入策略:3", "高速缓存.正确的错误:5", "高速缓存.缓存类型:5",
          "高速缓存.结合力:7", "高速缓存.更换政策:2"}},
        {14,
         "系统插槽",
         "Win32_SystemSlot:SlotDesignation,MaxDataWidth",
         {"系统插槽.名称:PCI1", "系统插槽.最大数据宽度:3"}},
    };
    return cases;
}

// CR LF stands between the lines only: {"a", "b"} gives "a\r\nb", a single line gives itself and
// an empty list gives an empty text.
inline std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    // The separator goes in front of every line but the first. The parentheses are needed, because
    // + binds more tightly than the conditional operator.
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\r\n" : "") + lines[i];
    return out;
}

}  // namespace xl::testing
