"""The information tree's context menu under Wine: the whole tree to the clipboard and into a UTF-8 text file,
as a user gets there (a right click, Shift+F10 or the menu key on the focused tree), checked where it lands: the clipboard
as another program reads it, and the file's bytes on disk."""

import harness

COPY, SAVE = 0, 1
BOM = b"\xef\xbb\xbf"
FOLDER = r"C:\导出"
FOLDER_REFUSING = r"C:\导出失败"  # a folder of its own: the group's tests share the prefix
IDYES, IDNO = 6, 7
VK_SHIFT, VK_F10, VK_APPS = 0x10, 0x79, 0x5D


def as_text(items):
    """The tree as the program writes it out: two spaces a level, CR LF after every item."""
    return "".join("  " * level + text.replace("\r", " ").replace("\n", " ") + "\r\n" for text, level in items)


def box_with_text(p):
    """The message box that has a message (the save dialog is a dialog too, and may be closing as it is read),
    once there is one."""
    def shown():
        try:
            box = p.message_box(timeout=1)
        except harness.DriverError:
            return None
        return box if box.text else None
    return p.wait_until(shown, what="a message box")


class TreeMenu(harness.TestCase):
    def start(self):
        """The program with its information page filled (the hardware items are there once the window is)."""
        p = self.start_program()
        items = p.wait_until(lambda: (lambda t: t if len(t) > 8 else None)(p.tree_items()),
                             what="the information page filled")
        return p, items

    def right_click_tree(self, p):
        """A right click a little inside the tree's top-left corner; where it landed on the screen."""
        return p.mouse_click("树型框1", 30, 10, button=3)

    def save_through_menu(self, p, path):
        """"保存为文本文件…" from the right-click menu, the save dialog answered with `path`."""
        self.right_click_tree(p)
        p.popup_menu()
        p.choose_menu_item(SAVE)
        p.save_dialog()
        p.accept_save_dialog(path)

    def test_copy_puts_the_tree_on_the_clipboard_and_a_dismissed_menu_nothing(self):
        p, _ = self.start()
        p.set_clipboard_text("之前的内容")

        at = self.right_click_tree(p)
        menu = p.popup_menu()
        # The menu opens at the mouse (a screen may move it to stay on the screen; this one has room).
        self.assertLessEqual(abs(menu["left"] - at[0]), 2, menu)
        self.assertLessEqual(abs(menu["top"] - at[1]), 2, menu)
        p.choose_menu_item(-1)
        self.assertEqual(p.clipboard_text(), "之前的内容")
        self.assertFalse(p.message_box_open())

        self.right_click_tree(p)
        p.popup_menu()
        p.choose_menu_item(COPY)
        copied = p.wait_until(lambda: (lambda t: t if t != "之前的内容" else None)(p.clipboard_text()),
                              what="the clipboard replaced")
        self.assertEqual(copied, as_text(p.tree_items()))
        self.assertIn("硬件信息\r\n  ", copied)
        self.assertFalse(p.message_box_open())
        self.assertEqual(p.close(), 0)

    def test_save_writes_the_bom_and_the_tree_and_asks_before_replacing(self):
        folder = self.wine.host_path(FOLDER)
        folder.mkdir(exist_ok=True)
        target = folder / "信息.txt"
        target.unlink(missing_ok=True)
        p, _ = self.start()

        # The keyboard's way: Shift+F10 on the focused tree. The menu opens inside the tree, at its selected
        # item (not at the mouse, which may be anywhere).
        p.mouse_click("树型框1", 30, 10)
        p.xdotool("mousemove", "0", "0")
        p.press_keys(VK_SHIFT, VK_F10)
        menu = p.popup_menu()
        tree, window = p.info("树型框1"), p.window_info()
        tree_left, tree_top = window["client_left"] + tree["left"], window["client_top"] + tree["top"]
        self.assertTrue(tree_left <= menu["left"] < tree_left + tree["width"], (menu, tree))
        self.assertTrue(tree_top <= menu["top"] < tree_top + tree["height"], (menu, tree))
        p.choose_menu_item(SAVE)
        dialog = p.save_dialog()
        self.assertEqual(dialog["name"], "系统信息.txt")
        # Typed without an extension: the dialog adds the text files' one.
        p.accept_save_dialog(FOLDER + r"\信息")
        data = p.wait_until(lambda: target.exists() and target.read_bytes(), what=f"{target} written")
        self.assertEqual(data, BOM + as_text(p.tree_items()).encode("utf-8"))

        # Saving over it: the dialog asks first; the answer yes replaces the whole file. A file of the user's
        # with the name the new content is first written to stays as it was.
        target.write_bytes(b"x" * 100000)
        users = folder / "信息.txt.new"
        users.write_bytes(b"the user's own")
        self.save_through_menu(p, FOLDER + r"\信息.txt")
        prompt = box_with_text(p)
        self.assertTrue({IDYES, IDNO} <= {b["id"] for b in prompt.buttons}, prompt)
        self.assertEqual(target.read_bytes(), b"x" * 100000)  # nothing written before the answer
        prompt.press(IDYES)
        data = p.wait_until(lambda: (lambda d: d if d.startswith(BOM) else None)(target.read_bytes()),
                            what=f"{target} replaced")
        self.assertEqual(data, BOM + as_text(p.tree_items()).encode("utf-8"))
        self.assertEqual(users.read_bytes(), b"the user's own")
        users.unlink()
        self.assertEqual(sorted(f.name for f in folder.iterdir()), ["信息.txt"])  # nothing left beside it

        # Cancelled: nothing written. (The menu key this time, the third way to the menu.)
        target.unlink()
        p.mouse_click("树型框1", 30, 10)  # the focus back on the tree
        p.press_keys(VK_APPS)
        p.popup_menu()
        p.choose_menu_item(SAVE)
        p.save_dialog()
        p.cancel_save_dialog()
        self.assertFalse(target.exists())
        self.assertFalse(p.message_box_open())
        self.assertEqual(p.close(), 0)

    def test_a_file_that_cannot_be_written_is_told_in_a_box(self):
        folder = self.wine.host_path(FOLDER_REFUSING)
        folder.mkdir(exist_ok=True)
        # The save writes beside the file first, under one of ten names; folders in all those places stop it
        # before anything is written.
        for suffix in ["new"] + [f"new{n}" for n in range(1, 10)]:
            (folder / f"坏.txt.{suffix}").mkdir(exist_ok=True)
        p, _ = self.start()
        self.save_through_menu(p, FOLDER_REFUSING + r"\坏.txt")
        box = box_with_text(p)
        self.assertEqual(box.title, "错误：")
        self.assertTrue(box.text.startswith("无法保存文件：\n"), box)
        self.assertIn("坏.txt", box.text)
        box.press()
        self.assertFalse((folder / "坏.txt").exists())
        self.assertEqual(p.close(), 0)


if __name__ == "__main__":
    harness.main()
