#include "sysinfo/tree_export.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "sysinfo/tree_text.h"
#include "window/definition.h"

namespace xl {

namespace {

constexpr std::uint32_t kErrorStyle = 0x10;  // MB_ICONERROR
constexpr std::string_view kErrorTitle = "错误：";

// Notepad and every editor on Windows take a file that starts with these bytes for UTF-8 whatever the
// system's code page, so the Chinese text reads right on any machine.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

enum Choice { kCopyAll = 0, kSaveAsText = 1 };
constexpr std::array<std::string_view, 2> kMenu{kCopyAllInfoItem, kSaveAsTextFileItem};

constexpr std::array<FileType, 2> kFileTypes{{
    {"文本文件 (*.txt)", "*.txt"},
    {"所有文件 (*.*)", "*.*"},
}};

std::string wholeTree(Controls& controls) {
    return treeText(controls.treeLines(ctl::树型框1));
}

}  // namespace

void onInfoTreeContextMenu(Controls& controls, Dialogs& dialogs, Files& files, System& system) {
    switch (dialogs.popupMenu(kMenu)) {
        case kCopyAll:
            if (!system.setClipboardText(wholeTree(controls)))
                dialogs.messageBox(kCopyFailedText, kErrorStyle, kErrorTitle);
            return;
        case kSaveAsText: {
            const std::string text = wholeTree(controls);
            const std::optional<std::string> path = dialogs.saveFileName(kInfoFileDefaultName, kFileTypes);
            if (!path) return;  // cancelled: nothing is written
            // In one step, so that replacing an earlier copy never leaves half a file behind.
            if (!files.replaceFile(*path, std::string(kUtf8Bom) + text))
                dialogs.messageBox(std::string(kSaveFailedText) + *path, kErrorStyle, kErrorTitle);
            return;
        }
        default:
            return;  // dismissed
    }
}

}  // namespace xl
