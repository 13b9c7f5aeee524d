// The file clean-up on page 2, driven by "filelist.edb" beside the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/host.h"
#include "app/program_state.h"

namespace xl {

inline constexpr std::string_view kCleanListName = "filelist.edb";
inline constexpr std::string_view kCleanListAlias = "filelist";
// Read-only, hidden, system and archive files; never folders (16).
inline constexpr std::uint32_t kCleanAttributeMask = 39;

inline constexpr std::string_view kNotHandled = "未处理";
inline constexpr std::string_view kDeleted = "清除完毕";
inline constexpr std::string_view kNotDeleted = "无法清除";
inline constexpr std::string_view kNotFound = "找不到文件";
inline constexpr std::string_view kAllDeleted = "全部清除";
inline constexpr std::string_view kSomeLeft = "个文件无法清除";  // after the count

void onCleanButtonClick(Controls& controls, Files& files, ListDatabase& database, System& system,
                        Dialogs& dialogs, ProgramState& state);

// Fills 高级表格1 from the open list: the path in column 0, "未处理" in column 1.
void loadCleanList(Controls& controls, ListDatabase& database);

// Deletes the file or the pattern's files named by `path` and writes the outcome into column 1 of the grid's
// current row.
void cleanEntry(Controls& controls, Files& files, System& system, const std::string& path);

}  // namespace xl
