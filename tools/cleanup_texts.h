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
// Added to an outcome when a nested pattern's walk could not look everywhere: files may be left there.
inline constexpr std::string_view kSomeFoldersUnreadable = "个文件夹无法读取";  // after the count
inline constexpr std::string_view kWalkLimitReached = "未查完（已达层数或时间上限）";

// Column 2 ("大小"): what an entry would remove ("12个文件，3.4 MB"), then what it freed.
inline constexpr std::string_view kFileCount = "个文件";  // after the count
inline constexpr std::string_view kFreed = "已释放 ";     // before the size

// The total under the grid.
inline constexpr std::string_view kMeasuring = "正在统计可清理的文件...";
inline constexpr std::string_view kTotalToFree = "可释放 ";  // before the size, then the file count
inline constexpr std::string_view kCleaning = "正在清理...";
inline constexpr std::string_view kTotalFreed = "共释放 ";  // before the size

// A box when the system would not start the page's worker.
inline constexpr std::string_view kCleanupNotStarted = "无法开始清理：系统不能启动清理线程，请稍后再试。";
inline constexpr std::string_view kPreviewNotStarted = "无法统计可清理的文件：系统不能启动统计线程。";

}  // namespace xl
