/*
 * Describes in constant tables how each numbered hardware category is read from WMI: the class,
 * its properties and the answer line each one becomes. hardwareCategory() finds a category by
 * number, queriedProperties() derives the query's property list from the same line specs, and
 * isUnsigned32() tells which integers need reading as unsigned. A property added to a line
 * therefore reaches that list by itself, but a uint32 one that can pass 2 GiB must also be named
 * in kUnsigned32.
 */
#include "sysinfo/hardware_categories.h"

#include <algorithm>
#include <stdexcept>

namespace xl {

namespace {

constexpr double kKiB = 1024.0;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

using S = LineShape;

constexpr LineSpec kComputerName[] = {{"", "Name"}};

constexpr LineSpec kBaseboard[] = {{"主板.型号:", "product"}};

constexpr LineSpec kProcessor[] = {{"CPU.序列号:", "ProcessorId"}};

// Size is in bytes: 500107862016 / kGiB is about 465.76, which rounds to 466 and is followed by
// GB.
constexpr LineSpec kDiskDrive[] = {
    {"硬盘.型号:", "Model"},
    {"硬盘.介质类型:", "MediaType"},
    {"硬盘.制造商:", "Manufacturer"},
    {"硬盘.描述:", "Description"},
    {"硬盘.磁头柱面数:", "TotalCylinders"},
    {"硬盘.磁头数:", "TotalHeads"},
    {"硬盘.磁道扇区:", "SectorsPerTrack"},
    {"硬盘.大小:", "Size", S::RoundedQuotient, kGiB, "GB"},
};

constexpr LineSpec kPhysicalMedia[] = {{"硬盘.序列号:", "SerialNumber"}};

constexpr LineSpec kSoundDevice[] = {
    {"声卡.型号:", "Caption"},
    {"声卡.描述:", "Description"},
    {"声卡.名称:", "Name"},
    {"声卡.制造商:", "Manufacturer"},
};

// The resolution line sets 1.0 and an empty unit only to reach the joiner and second property,
// since the fields are filled by position. Values 1920 and 1080 give 1920×1080 after the label.
constexpr LineSpec kVideoController[] = {
    {"显卡.型号:", "Caption"},
    {"显卡.当前屏幕分辨率:", "CurrentHorizontalResolution", S::Pair, 1.0, "", "×",
     "CurrentVerticalResolution"},
    {"显卡.视频构架:", "VideoArchitecture"},
    {"显卡.存储器类型:", "VideoMemoryType"},
    {"显卡.显存:", "AdapterRAM", S::RoundedQuotient, kMiB, "MB"},
    {"显卡.当前位像素:", "CurrentBitsPerPixel"},
    {"显卡.名称:", "Description"},
    {"显卡.最大刷新率:", "MaxRefreshRate"},
    {"显卡.最低刷新率:", "MinRefreshRate"},
    {"显卡.适配器DAC类型:", "AdapterDACType"},
    {"显卡.视频处理器型号:", "VideoProcessor"},
};

constexpr LineSpec kBios[] = {
    {"BIOS.版本号:", "Name"},
    {"BIOS.制造商:", "Manufacturer"},
    {"BIOS.安装日期:", "InstallDate"},
    {"BIOS.标题:", "Caption"},
    {"BIOS.序列号:", "SerialNumber"},
    {"BIOS.SMBIOS的BIOS版本:", "SMBIOSBIOSVersion"},
    {"BIOS.基本的BIOS:", "PrimaryBIOS"},
};

// TotalPhysicalMemory of this class counts kibibytes.
constexpr LineSpec kLogicalMemory[] = {{"内存.大小:", "TotalPhysicalMemory", S::RoundedQuotient, kKiB, "MB"}};

// Windows since Vista has no Win32_LogicalMemoryConfiguration; the computer system's TotalPhysicalMemory
// (bytes) gives the same line.
constexpr LineSpec kPhysicalMemory[] = {
    {"内存.大小:", "TotalPhysicalMemory", S::RoundedQuotient, kMiB, "MB"}};
// Has no number of its own and is reached only through the memory category's whenNoInstance
// pointer.
constexpr CategorySpec kMemoryFromComputerSystem{"内存", "Win32_ComputerSystem", kPhysicalMemory};

// The address is the whole answer. IPEnabled, set as this category's qualifier, picks the adapter
// and is queried without getting a line.
constexpr LineSpec kNetworkAdapter[] = {{"", "MacAddress"}};

constexpr LineSpec kCdromDrive[] = {
    {"光驱.盘符:", "Drive"},
    {"光驱.类型:", "Manufacturer"},
    {"光驱.描述:", "Description"},
    {"光驱.厂家及型号:", "Caption"},
};

// TotalVisibleMemorySize counts kibibytes, so dividing by kKiB gives MB: 8388608 becomes 8192.
constexpr LineSpec kOperatingSystem[] = {
    {"操作系统.名称及位置:", "Name"},
    {"操作系统.类型:", "OSType"},
    {"操作系统.代码集:", "CodeSet"},
    {"操作系统.安装日期:", "InstallDate"},
    {"操作系统.分页文件大小:", "SizeStoredInPagingFiles"},
    {"操作系统.名称:", "Caption"},
    {"操作系统.内存大小:", "TotalVisibleMemorySize", S::RoundedQuotient, kKiB, "MB"},
};

constexpr LineSpec kCacheMemory[] = {
    {"高速缓存.级别:", "Level"},
    {"高速缓存.写入策略:", "WritePolicy"},
    {"高速缓存.正确的错误:", "ErrorCorrectType"},
    {"高速缓存.缓存类型:", "CacheType"},
    {"高速缓存.结合力:", "Associativity"},
    {"高速缓存.更换政策:", "ReplacementPolicy"},
};

constexpr LineSpec kSystemSlot[] = {
    {"系统插槽.名称:", "SlotDesignation"},
    {"系统插槽.最大数据宽度:", "MaxDataWidth"},
};

// Number k is element k - 1.
constexpr std::array<CategorySpec, kCategoryCount> kCategories{{
    {"计算机名", "Win32_ComputerSystem", kComputerName},
    {"主板", "Win32_baseboard", kBaseboard},
    {"CPUID", "Win32_Processor", kProcessor},
    {"硬盘", "Win32_DiskDrive", kDiskDrive},
    {"硬盘序列号", "Win32_PhysicalMedia", kPhysicalMedia},
    {"声卡", "Win32_SoundDevice", kSoundDevice},
    {"显卡", "Win32_VideoController", kVideoController},
    {"BIOS", "Win32_BIOS", kBios},
    {"内存", "Win32_LogicalMemoryConfiguration", kLogicalMemory, "", &kMemoryFromComputerSystem},
    {"MAC", "Win32_NetworkAdapterConfiguration", kNetworkAdapter, "IPEnabled"},
    {"光驱", "Win32_CDROMDrive", kCdromDrive},
    {"操作系统", "Win32_OperatingSystem", kOperatingSystem},
    {"高速缓存", "Win32_CacheMemory", kCacheMemory},
    {"系统插槽", "Win32_SystemSlot", kSystemSlot},
}};

// An AdapterRAM of 3221225472 (3 GiB) arrives as -1073741824; adding 2^32 restores it.
constexpr std::string_view kUnsigned32[] = {
    "AdapterRAM",
    "CurrentHorizontalResolution",
    "CurrentVerticalResolution",
    "CurrentBitsPerPixel",
    "MaxRefreshRate",
    "MinRefreshRate",
    "TotalHeads",
    "SectorsPerTrack",
    "TotalPhysicalMemory",  // of Win32_LogicalMemoryConfiguration; the computer system's arrives as text
};

}  // namespace

const CategorySpec& hardwareCategory(int number) {
    // Checked before the cast, since number 0 would otherwise wrap to a huge index.
    if (number < 1 || number > kCategoryCount) throw std::out_of_range("hardware category number");
    return kCategories[static_cast<std::size_t>(number - 1)];
}

// For the display category the list begins Caption, CurrentHorizontalResolution,
// CurrentVerticalResolution. A whenNoInstance category is not included; its properties take a call
// of their own.
std::vector<std::string_view> queriedProperties(const CategorySpec& category) {
    std::vector<std::string_view> names;
    auto add = [&names](std::string_view name) {
        // Lines without a second property and categories without a qualifier pass empty names,
        // which must not enter the query.
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    for (const LineSpec& line : category.lines) {
        add(line.property);
        add(line.second);
    }
    add(category.qualifier);
    return names;
}

// Matches the exact spelling and knows nothing of the class, so TotalPhysicalMemory is true for
// either memory class.
bool isUnsigned32(std::string_view property) {
    return std::find(std::begin(kUnsigned32), std::end(kUnsigned32), property) != std::end(kUnsigned32);
}

}  // namespace xl
