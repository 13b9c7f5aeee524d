"""The patch page against the fake update agent: the columns, a scan and its rows, the caption that follows the
check boxes, and the failures (no agent, a search the agent cannot carry out)."""

import harness
from harness import ctl
from update_agent import FakeUpdateAgent, SEARCH_CRITERIA, error, update

SCAN = "检测系统漏洞"
INSTALL = "下载并安装"
COLUMNS = ["漏洞名称", "详细信息", "大小", "下载地址"]
BUTTONS = ["按钮_检测漏洞", "按钮_全部选中", "按钮_全部不选中", "按钮_反选", "列表框_漏洞显示"]

UPDATES = [
    update("KB100 安全更新", "修复远程代码执行漏洞", size="12349.44", auto=True,
           urls=["http://127.0.0.1:8000/kb100.exe"]),
    update("KB200", "累积更新", size="1048576", urls=["http://127.0.0.1:8000/kb200.exe"]),
    update("KB250 无下载", size="500", bundle=[]),  # no download: not listed
    update("KB300", "", size="123456789012", auto=True,
           bundle=[["http://127.0.0.1:8000/kb300-a.exe", "http://127.0.0.1:8000/kb300-b.exe"],
                   ["http://127.0.0.1:8000/kb300-c.exe"]]),
]
ROWS = [
    ["KB100 安全更新", "修复远程代码执行漏洞", "12.1 KB", "http://127.0.0.1:8000/kb100.exe"],
    ["KB200", "累积更新", "1024 KB", "http://127.0.0.1:8000/kb200.exe"],
    ["KB300", "", "120563270.5 KB", "http://127.0.0.1:8000/kb300-a.exe"],
]


class PatchPage(harness.TestCase):
    needs = ("xiuling.exe", "krnln.fnr", "fake_update_agent.dll")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.agent = FakeUpdateAgent(cls.wine) if cls.wine else None

    def open_page(self):
        p = self.start_program()
        p.select_page(4)
        p.wait_caption(ctl.按钮_检测漏洞, SCAN)
        return p

    def scan(self, p, status):
        p.click(ctl.按钮_检测漏洞)
        p.wait_caption(ctl.标签_状态, status)
        p.wait_until(lambda: p.enabled(ctl.按钮_检测漏洞), what="the scan button enabled again")

    def test_columns_are_set_up_once(self):
        p = self.start_program()
        self.assertEqual(p.report_columns(), [])
        p.select_page(4)
        self.assertEqual(p.report_columns(), COLUMNS)
        p.select_page(0)
        p.select_page(4)
        self.assertEqual(p.report_columns(), COLUMNS)
        self.assertEqual(p.close(), 0)

    def test_scan_lists_the_updates_with_auto_selected_rows_checked(self):
        self.agent.serve(UPDATES)
        p = self.open_page()
        self.scan(p, "扫描完毕，共有3个可用更新！")
        report = p.report()
        self.assertEqual(report.columns, COLUMNS)
        self.assertEqual(report.rows, ROWS)
        self.assertEqual(report.checked, [True, False, True])
        self.assertEqual(p.caption(ctl.按钮_检测漏洞), INSTALL)
        # The agent was asked with the names as written, and every object it handed out was released.
        # The scan first asks whether Windows waits for a restart.
        names = self.agent.names()
        self.assertEqual(names[:3], ["RebootRequired", "CreateupdateSearcher", "Search"])
        self.assertIn(f"search({SEARCH_CRITERIA})", self.agent.invocations())
        self.assertEqual(self.agent.live(), 0)
        self.assertEqual(p.close(), 0)

    def test_a_scan_says_when_windows_already_waits_for_a_restart(self):
        self.agent.serve(UPDATES, restart_pending=True)
        p = self.open_page()
        self.scan(p, "扫描完毕，共有3个可用更新！\r\n系统正等待重新启动以完成此前安装的更新。")
        self.assertEqual(p.report().checked, [True, False, True])
        self.assertEqual(self.agent.live(), 0)
        self.assertEqual(p.close(), 0)

    def test_caption_follows_the_check_boxes_and_the_selection_buttons(self):
        self.agent.serve([update(f"KB{n}", size="2048") for n in range(1, 5)])
        p = self.open_page()
        self.scan(p, "扫描完毕，共有4个可用更新！")
        p.wait_caption(ctl.按钮_检测漏洞, SCAN)  # nothing pre-checked: the timer turns it back

        p.set_checked(2, True)
        p.wait_caption(ctl.按钮_检测漏洞, INSTALL)
        p.set_checked(2, False)
        p.wait_caption(ctl.按钮_检测漏洞, SCAN)

        steps = [
            ("按钮_全部选中", [True] * 4, INSTALL),
            ("按钮_全部不选中", [False] * 4, SCAN),
            ("按钮_反选", [True] * 4, INSTALL),
            ("按钮_反选", [False] * 4, SCAN),
        ]
        p.set_checked(0, True)
        p.wait_caption(ctl.按钮_检测漏洞, INSTALL)
        p.click(ctl.按钮_反选)
        p.wait_until(lambda: p.report().checked == [False, True, True, True], what="rows inverted")
        for button, checked, caption in steps:
            with self.subTest(button=button, checked=checked):
                p.click(ctl[button])
                p.wait_until(lambda: p.report().checked == checked, what=f"rows after {button}")
                p.wait_caption(ctl.按钮_检测漏洞, caption)
        self.assertEqual(p.close(), 0)

    def assert_agent_failure(self, p, status):
        p.click(ctl.按钮_检测漏洞)
        box = p.message_box()
        self.assertEqual((box.title, box.text), ("错误：", "初始化系统漏洞搜索失败。"))
        box.press()
        p.wait_caption(ctl.标签_状态, status)
        p.wait_until(lambda: p.enabled(ctl.按钮_检测漏洞), what="the scan button enabled again")
        self.assertEqual(p.report_rows(), 0)
        self.assertEqual(p.caption(ctl.按钮_检测漏洞), SCAN)
        self.assertFalse(p.message_box_open(), "the message is shown once")

    def test_agent_missing_shows_the_message_and_a_failed_scan(self):
        self.agent.unregister()
        self.addCleanup(self.agent.register)
        p = self.open_page()
        # No class under the programmatic identifier: CO_E_CLASSSTRING.
        self.assert_agent_failure(p, "扫描失败，无法启动系统更新服务\r\n（错误代码0x800401F3）")
        self.assertEqual(p.close(), 0)

    def test_agent_that_refuses_to_start_shows_the_message_and_its_code(self):
        self.agent.refuse(0x80070005)
        p = self.open_page()
        self.assert_agent_failure(p, "扫描失败，无法启动系统更新服务\r\n（错误代码0x80070005）")
        self.assertEqual(p.close(), 0)

    def test_search_error_is_a_failed_scan_with_its_code(self):
        self.agent.serve(UPDATES)
        p = self.open_page()
        self.scan(p, "扫描完毕，共有3个可用更新！")
        p.click(ctl.按钮_全部不选中)
        p.wait_caption(ctl.按钮_检测漏洞, SCAN)

        self.agent.serve([], search=error(0x8024402C))  # no connection to the update service
        self.scan(p, "扫描失败，更新服务未能完成搜索\r\n（错误代码0x8024402C）")
        self.assertEqual(p.report_rows(), 0)
        self.assertFalse(p.message_box_open())
        self.assertEqual(p.caption(ctl.按钮_检测漏洞), SCAN)
        self.assertEqual(self.agent.live(), 0)
        self.assertEqual(p.close(), 0)


if __name__ == "__main__":
    harness.main()
