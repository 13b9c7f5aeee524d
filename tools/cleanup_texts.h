// The texts of the clean-up page.
#pragma once

#include <string_view>

namespace xl {

// Column 1: the outcome of each entry.
inline constexpr std::string_view kNotHandled = "未处理";
inline constexpr std::string_view kDeleted = "清除完毕";
inline constexpr std::string_view kNotDeleted = "无法清除";
inline constexpr std::string_view kNotFound = "找不到文件";
inline constexpr std::string_view kAllDeleted = "全部清除";
inline constexpr std::string_view kSomeLeft = "个文件无法清除";  // after the count
inline constexpr std::string_view kProtected = "受保护，未清除";
inline constexpr std::string_view kSomeProtected = "个文件受保护";  // after the count
inline constexpr std::string_view kTextSeparator = "，";

// Column 2 ("大小"): what an entry would remove ("12个文件，3.4 MB"), then what it freed.
inline constexpr std::string_view kFileCount = "个文件";  // after the count
inline constexpr std::string_view kFreed = "已释放 ";     // before the size

// The total under the grid.
inline constexpr std::string_view kMeasuring = "正在统计可清理的文件...";
inline constexpr std::string_view kTotalToFree = "可释放 ";  // before the size, then the file count
inline constexpr std::string_view kCleaning = "正在清理...";
inline constexpr std::string_view kTotalFreed = "共释放 ";  // before the size

}  // namespace xl
