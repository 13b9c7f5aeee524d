// The information tree's context menu, through its binding: the whole tree as text to the clipboard or into a
// UTF-8 file, nothing at all when the menu or the dialog is dismissed, and a box for every failure.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/fake/fake_host.h"
#include "sysinfo/tree_export.h"
#include "window/bindings.h"
#include "window/definition.h"

namespace xl {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kSavedPath = "C:\\Users\\user\\Documents\\系统信息.txt";

// The window as a machine whose WMI answers nothing leaves it (the page's three items with nothing after
// their labels, one of them empty), and three items more: one beside them, one a level deeper whose text
// holds a line break.
const std::string kTreeText = std::string(
                                  "系统信息\r\n"
                                  "  计算机名：\r\n"
                                  "  计算机名：WORKSTATION-7\r\n"
                                  "硬件信息\r\n"
                                  "  \r\n"
                                  "  MAC：\r\n"
                                  "  主板\r\n"
                                  "    型号：P8H61 M LX\r\n"
                                  "软件版本\r\n"
                                  "  1.0\r\n"
                                  "岫灵安全中心\r\n"
                                  "  ") +
                              std::string(kProductAddress) + "\r\n";

// The window built (its creation fills the page) with the routines bound; the menu opens as a right click on
// the tree opens it.
struct Machine {
    Machine() {
        fake.window().showStartWindow(kWindowDefinition, events);
        Controls& c = fake.controls();
        c.treeAddItem(ctl::树型框1, treeitem::kSystemInfo, "计算机名：WORKSTATION-7");
        const TreeItem board = c.treeAddItem(ctl::树型框1, treeitem::kHardwareInfo, "主板");
        c.treeAddItem(ctl::树型框1, board, "型号：P8H61\nM LX");
    }
    void openMenu() { fake.deliver(ctl::树型框1, Event::ContextMenu); }

    fake::FakeHost fake;
    ProgramState state;
    BoundEvents events{fake.host(), state};
};

// What each answer of the menu (and of the save dialog) leaves behind. Every case shows the one menu.
TEST(TreeExport, EachChoiceDoesItsOneThing) {
    struct Case {
        const char* name;
        int menuChoice;
        std::optional<std::string> dialogAnswer;
        std::optional<std::string> clipboard;  // expected
        bool saveDialogShown;
        std::optional<std::string> file;  // expected at kSavedPath
    } cases[] = {
        {"copy puts the whole tree on the clipboard", 0, std::string(kSavedPath), kTreeText, false,
         std::nullopt},
        {"save writes the BOM and the tree", 1, std::string(kSavedPath), std::nullopt, true,
         std::string(kBom) + kTreeText},
        {"save cancelled in the dialog writes nothing", 1, std::nullopt, std::nullopt, true, std::nullopt},
        {"a dismissed menu does nothing", -1, std::string(kSavedPath), std::nullopt, false, std::nullopt},
        {"a choice beyond the menu does nothing", 2, std::string(kSavedPath), std::nullopt, false,
         std::nullopt},
    };
    const std::vector<std::vector<std::string>> menu{{"复制全部信息", "保存为文本文件…"}};
    const fake::SaveDialogCall dialog{"系统信息.txt",
                                      {{"文本文件 (*.txt)", "*.txt"}, {"所有文件 (*.*)", "*.*"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        m.fake.answerPopupMenus(c.menuChoice);
        m.fake.answerSaveDialogs(c.dialogAnswer);

        m.openMenu();

        EXPECT_EQ(m.fake.popupMenus(), menu);
        EXPECT_EQ(m.fake.clipboardText(), c.clipboard);
        EXPECT_EQ(m.fake.saveDialogs(), c.saveDialogShown ? std::vector<fake::SaveDialogCall>{dialog}
                                                          : std::vector<fake::SaveDialogCall>{});
        EXPECT_EQ(m.fake.readFile(kSavedPath), c.file);
        EXPECT_TRUE(m.fake.messageBoxes().empty());
    }
}

// A file saved over an earlier, longer one holds the new text only.
TEST(TreeExport, SavingOverAFileReplacesAllOfIt) {
    Machine m;
    m.fake.writeFile(kSavedPath, std::string(4096, 'x'));
    m.fake.answerPopupMenus(1);
    m.fake.answerSaveDialogs(std::string(kSavedPath));
    m.openMenu();
    EXPECT_EQ(m.fake.readFile(kSavedPath), std::string(kBom) + kTreeText);
}

// Neither failure passes in silence: a box with the error icon says what did not happen (and where, for a
// file), and what was there before is left as it was.
TEST(TreeExport, AFailureIsToldInABoxAndChangesNothing) {
    {
        SCOPED_TRACE("the clipboard cannot be set");
        Machine m;
        m.fake.failCall(fake::HostCall::SetClipboardText);
        m.fake.answerPopupMenus(0);
        m.openMenu();
        EXPECT_EQ(m.fake.clipboardText(), std::nullopt);
        ASSERT_EQ(m.fake.messageBoxes().size(), 1u);
        const fake::MessageBoxCall box = m.fake.messageBoxes()[0];
        EXPECT_EQ(box.text, "无法将信息复制到剪贴板，请稍后再试。");
        EXPECT_EQ(box.style, 0x10u);
        EXPECT_EQ(box.title, "错误：");
    }
    {
        SCOPED_TRACE("the file cannot be written");
        Machine m;
        m.fake.writeFile(kSavedPath, "earlier");
        m.fake.failCall(fake::HostCall::ReplaceFile);
        m.fake.answerPopupMenus(1);
        m.fake.answerSaveDialogs(std::string(kSavedPath));
        m.openMenu();
        EXPECT_EQ(m.fake.readFile(kSavedPath), "earlier");
        ASSERT_EQ(m.fake.messageBoxes().size(), 1u);
        const fake::MessageBoxCall box = m.fake.messageBoxes()[0];
        EXPECT_EQ(box.text, "无法保存文件：\n" + std::string(kSavedPath));
        EXPECT_EQ(box.style, 0x10u);
        EXPECT_EQ(box.title, "错误：");
    }
}

}  // namespace
}  // namespace xl
