// The information tree's context menu: the whole tree as indented text, to the clipboard or into a text file.
#pragma once

#include <string_view>

#include "app/host.h"

namespace xl {

inline constexpr std::string_view kCopyAllInfoItem = "复制全部信息";
inline constexpr std::string_view kSaveAsTextFileItem = "保存为文本文件…";
inline constexpr std::string_view kInfoFileDefaultName = "系统信息.txt";

inline constexpr std::string_view kCopyFailedText = "无法将信息复制到剪贴板，请稍后再试。";
inline constexpr std::string_view kSaveFailedText = "无法保存文件：\n";  // followed by the path

// Bound to the context-menu event of 树型框1. The tree is read after the choice, so the text is what the tree
// shows at that moment, every item included.
void onInfoTreeContextMenu(Controls& controls, Dialogs& dialogs, Files& files, System& system);

}  // namespace xl
