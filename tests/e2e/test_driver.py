"""The harness and its driver against a fixture window with known contents (xlfixture.exe), so that a fault in
the driver shows here and not as a puzzling failure in a page's test."""

import struct
import unittest

import harness
from harness import DriverError

TITLE = "驱动测试窗口"
LIST, REPORT, TREE, PROGRESS, ASK, DISABLED, STATUS, CRASH = 0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107
ACCESS_VIOLATION = harness.signed32(0xC0000005)


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    return struct.unpack(">II", header[16:24])


class DriverOnFixture(harness.TestCase):
    needs = ("xlfixture.exe",)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.wine:
            cls.wine.install(r"C:\fixture", {"xlfixture.exe": harness.E2E_BIN / "xlfixture.exe"})

    def start(self):
        p = self.launch(r"C:\fixture\xlfixture.exe")
        p.wait_window(TITLE)
        return p

    def test_reads_every_kind_of_control(self):
        p = self.start()
        self.assertEqual(p.window["title"], TITLE)
        self.assertEqual(p.tab_captions(), ["列表", "树", "按钮"])
        self.assertEqual(p.list_lines(LIST), ["第一行", "second", ""])
        report = p.report(REPORT)
        self.assertEqual(report.columns, ["名称", "大小"])
        self.assertEqual(report.rows, [["补丁一", "1 KB"], ["补丁二", "22 KB"], ["third", ""]])
        self.assertEqual(report.checked, [False, True, False])
        self.assertEqual((report.selected, report.focused), (2, 2))
        self.assertEqual(p.report_rows(REPORT), 3)
        self.assertEqual(p.tree_items(TREE), [("根", 0), ("子一", 1), ("孙", 2), ("子二", 1), ("第二根", 0)])
        self.assertEqual(p.progress(PROGRESS), 37)
        self.assertEqual(p.caption(ASK), "显示消息")
        self.assertFalse(p.enabled(DISABLED))
        self.assertTrue(p.enabled(ASK))
        # Relative to the client area, as created (the list box keeps its own integral height).
        self.assertEqual(p.rect(REPORT), (220, 32, 360, 200))
        self.assertEqual(p.rect(ASK), (8, 32, 100, 30))
        self.assertEqual(p.close(), 7)

    def test_pages_show_only_their_controls(self):
        p = self.start()
        self.assertEqual(p.page(), 0)
        for page, shown, hidden in [(1, TREE, LIST), (2, ASK, TREE), (0, LIST, ASK)]:
            with self.subTest(page=page):
                p.select_page(page)
                self.assertEqual(p.page(), page)
                self.assertTrue(p.visible(shown))
                self.assertFalse(p.visible(hidden))

    def test_check_boxes_are_set_and_cleared(self):
        p = self.start()
        self.assertTrue(p.set_checked(0, True, REPORT))
        self.assertFalse(p.set_checked(1, False, REPORT))
        self.assertEqual(p.report(REPORT).checked, [True, False, False])

    def test_message_box_is_read_and_answered(self):
        p = self.start()
        p.select_page(2)
        for button, answer in [(2, "答案: 取消"), (1, "答案: 确定")]:
            with self.subTest(button=button):
                p.click(ASK)
                box = p.message_box()
                self.assertEqual((box.title, box.text), ("标题", "测试消息\n第二行"))
                self.assertEqual([b["id"] for b in box.buttons], [1, 2])
                box.press(button)
                self.assertFalse(p.message_box_open())
                p.wait_caption(STATUS, answer)

    def test_two_programs_are_worked_apart(self):
        first, second = self.start(), self.start()
        self.assertNotEqual(first.pid, second.pid)
        first.select_page(1)
        self.assertEqual((first.page(), second.page()), (1, 0))
        self.assertEqual(first.close(), 7)
        self.assertTrue(second.running())
        self.assertEqual(second.close(), 7)

    def test_mouse_click_reaches_the_control(self):
        p = self.start()
        p.select_page(2)
        p.mouse_click(ASK)
        p.message_box().press(1)
        p.wait_caption(STATUS, "答案: 确定")

    def test_refusals_name_their_reason(self):
        p = self.start()
        p.driver.call("timeouts", 200)
        try:
            with self.assertRaisesRegex(DriverError, "no control with identifier 0x0000ABCD"):
                p.caption(0xABCD)
            with self.assertRaisesRegex(DriverError, "disabled"):
                p.click(DISABLED)
            with self.assertRaisesRegex(DriverError, "not a tree view"):
                p.tree_items(LIST)
            with self.assertRaisesRegex(DriverError, "no message box within 100 ms"):
                p.message_box(timeout=0.1)
            with self.assertRaisesRegex(DriverError, "unknown command"):
                p.driver.call("no_such_command")
            with self.assertRaisesRegex(KeyError, "no control named"):
                p.caption("没有这个控件")
        finally:
            p.driver.call("timeouts", 5000)

    def test_a_crash_is_caught(self):
        p = self.start()
        p.select_page(2)
        p.click(CRASH)
        self.assertEqual(p.wait_exit(), ACCESS_VIOLATION)
        crashes = self.wine.crash_reports()
        self.assertTrue(crashes, "Wine printed no crash report")

    def test_registry_round_trip(self):
        key = r"Software\XiulingTest\键"
        d = self.wine.driver
        d.call("reg_set", key, "路径", r"C:\岫灵\运行库")
        self.assertEqual(d.call("reg_get", key, "路径"), {"exists": True, "text": r"C:\岫灵\运行库"})
        d.call("reg_delete", r"Software\XiulingTest")
        self.assertEqual(d.call("reg_get", key, "路径"), {"exists": False})
        # What the driver wrote is what Wine's own tools see.
        d.call("reg_set", key, "Path", "x")
        _, out, _ = self.wine.wine("reg", "query", r"HKCU\Software\XiulingTest\键", "/v", "Path")
        self.assertIn("REG_SZ", out)
        d.call("reg_delete", r"Software\XiulingTest")

    def test_screenshot_of_the_window(self):
        p = self.start()
        path = harness.WORK / "screenshots" / "fixture.png"
        p.screenshot(path)
        w = p.window_info()
        self.assertEqual(png_size(path), (w["width"], w["height"]))
        p.close()


if __name__ == "__main__":
    harness.main()
