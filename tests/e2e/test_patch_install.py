"""Downloading and installing the checked patches, against the real WinINet and WinVerifyTrust of the test
prefix: the fake update agent lists updates whose addresses point at a local HTTP server (patch_install/
patch_server.py), which serves a stand-in installer (patch_install/test_installer.cpp) signed at test time with
a throw-away certificate. The installer records its command line, so the tests see which ran, in which order,
with which switches; the files, the status texts and the controls are read where they land. The page runs only
what Microsoft or a signer the machine key lists signed: PatchInstall lists the throw-away certificate there,
PatchSigners starts without it."""

import hashlib
import shutil
import sys
from pathlib import Path

import harness
from harness import ctl
from update_agent import FakeUpdateAgent, update

sys.path.insert(0, str(Path(__file__).resolve().parent / "patch_install"))
import catalog  # noqa: E402
import signing  # noqa: E402
from patch_server import PatchServer, refused_url  # noqa: E402

SCAN = "检测系统漏洞"
INSTALL = "下载并安装"
DONE = "补丁安装完毕,请尽快重新启动您的计算机."
CONTROLS = ["按钮_检测漏洞", "按钮_全部选中", "按钮_全部不选中", "按钮_反选", "列表框_漏洞显示"]
INSTALLS_LOG = r"C:\xltest\installs.log"


TRUSTED_SIGNERS = r"HKLM\Software\Xiuling\TrustedUpdateSigners"


RESTART = "部分补丁须重新启动计算机后才能生效."
RESTART_BOX = "已安装的补丁须重新启动计算机后才能生效。请保存您的工作，然后重新启动计算机。"


def failed(n, *reasons, restart=False):
    """The final status with n failed rows: reasons is (row, why) for each, in row order."""
    return (DONE + (RESTART if restart else "") + f"其中{n}个补丁安装失败."
            + "".join(f"第{row}个:{why}." for row, why in reasons))


def trust(wine, thumbprint, key=TRUSTED_SIGNERS):
    """Lists a signer the way the guide tells an administrator to."""
    wine.wine("reg", "add", key, "/v", thumbprint, "/t", "REG_SZ", "/d", "test update server", "/f")


class PatchRun(harness.TestCase):
    """The set-up and steps of the groups below; it has no tests of its own."""

    needs = ("xiuling.exe", "krnln.fnr", "fake_update_agent.dll", "xltestinstaller.exe")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.wine is None:
            return
        cls.skip_reason = signing.missing()
        if cls.skip_reason:
            return
        cls.agent = FakeUpdateAgent(cls.wine)
        work = harness.WORK / "patch-install" / cls.__name__
        shutil.rmtree(work, ignore_errors=True)
        cls.signer = signing.Signer(work)
        cls.signed = cls.signer.sign(harness.built_file("xltestinstaller.exe"), work / "signed.exe")
        cls.unsigned = harness.built_file("xltestinstaller.exe").read_bytes()

    def setUp(self):
        super().setUp()
        self.server = PatchServer()
        self.addCleanup(self.server.stop)
        temp = self.wine.host_path(r"C:\TEMP")
        if temp.is_symlink():
            temp.unlink()
        shutil.rmtree(temp, ignore_errors=True)
        self.wine.host_path(INSTALLS_LOG).unlink(missing_ok=True)

    # -- steps
    def bind(self, updates):
        """The agent's metadata knows each file the server delivers at an update's address (its digest), unless
        a test gave other bytes for it."""
        for u in updates:
            for member in u["BundledUpdates"]:
                for content in member["DownloadContents"]:
                    body = self.server.bodies.get(content["DownloadURL"])
                    if body is not None and "$sha256" not in content:
                        content["$sha256"] = hashlib.sha256(body).hexdigest()
        return updates

    def scan(self, updates, **agent):
        """Starts the program, scans, and leaves the install button showing; the rows' check states as the
        agent's auto-select flags set them."""
        self.agent.serve(self.bind(updates), **agent)
        p = self.start_program()
        p.select_page(4)
        p.wait_caption(ctl.按钮_检测漏洞, SCAN)
        p.click(ctl.按钮_检测漏洞)
        p.wait_caption(ctl.标签_状态, f"扫描完毕，共有{len(updates)}个可用更新！")
        p.wait_until(lambda: p.enabled(ctl.按钮_检测漏洞), what="the scan button enabled again")
        p.wait_caption(ctl.按钮_检测漏洞, INSTALL)
        return p

    def install(self, p, final, timeout=60):
        """Clicks install and waits for the final status, pressing every message box the run shows; the boxes'
        texts in order."""
        p.click(ctl.按钮_检测漏洞)
        return self.finish(p, final, timeout)

    def finish(self, p, final, timeout=60):
        """Waits for the final status and the page given back, pressing the run's boxes; their texts."""
        boxes = []

        def finished():
            if p.message_box_open():
                box = p.message_box(timeout=5)
                # Style 0 and no title of its own: one OK button under the host's default title.
                self.assertEqual((box.title, [b["id"] for b in box.buttons]), ("岫灵助手", [1]), box.text)
                boxes.append(box.text)
                box.press()
                return False
            return p.caption(ctl.标签_状态) == final

        p.wait_until(finished, timeout=timeout, what=f"the status {final!r}", interval=0.05)

        # The run's last box (a restart it needs) comes after its status, before the page is given back.
        def given_back():
            if p.message_box_open():
                box = p.message_box(timeout=5)
                boxes.append(box.text)
                box.press()
                return False
            return p.enabled(ctl.按钮_检测漏洞)

        p.wait_until(given_back, what="the page given back", interval=0.05)
        return boxes

    def installs(self):
        """(command line, exit code) of every installer that ran, in order."""
        log = self.wine.host_path(INSTALLS_LOG)
        if not log.exists():
            return []
        return [tuple(line.rsplit("\t", 1)) for line in log.read_text(encoding="utf-8").splitlines()]

    def temp_files(self):
        temp = self.wine.host_path(r"C:\TEMP")
        return {f.name: f.read_bytes() for f in temp.iterdir()} if temp.exists() else {}

    def assert_page_ready_again(self, p):
        self.assertEqual(p.report_rows(), 0)
        self.assertEqual(p.caption(ctl.按钮_检测漏洞), SCAN)
        for name in CONTROLS:
            self.assertTrue(p.enabled(ctl[name]), name)


class PatchInstall(PatchRun):
    """Downloads and installs, with the throw-away certificate listed as a trusted signer."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.wine is not None and not cls.skip_reason:
            trust(cls.wine, cls.signer.thumbprint())

    def test_checked_rows_are_downloaded_verified_and_installed_in_row_order(self):
        s = self.server
        updates = [
            update("KB1", size="702728", auto=True, urls=[s.stall("/dl/kb1-exit0.exe", self.signed, 300000)]),
            update("KB2", size="702728", urls=[s.file("/dl/kb2-exit0.exe", self.signed)]),
            update("KB3", size="702728", auto=True, urls=[s.file("/dl/kb3-exit3010.exe?from=mirror", self.signed)]),
        ]
        p = self.scan(updates)
        self.assertEqual(p.report().checked, [True, False, True])
        p.click(ctl.按钮_检测漏洞)

        # Mid-download: the two-line progress text, the row among all rows, and the page held.
        def progress():
            text = p.caption(ctl.标签_状态)
            return text if text.startswith("正在下载第1/3个\r\n已完成:") else None
        text = p.wait_until(progress, what="the first row's progress text")
        self.assertRegex(text, r"^正在下载第1/3个\r\n已完成:\d+(\.\d)? KB\(共" + str(round(len(self.signed) / 1024, 1))
                         + r" KB\),速度:\d+ KB/s$")
        for name in CONTROLS:
            self.assertFalse(p.enabled(ctl[name]), name)
        s.release()
        # The third installer ends with 3010: the page says Windows must restart, and restarts nothing.
        self.assertEqual(self.finish(p, DONE + RESTART), [RESTART_BOX])

        self.assertEqual(self.installs(), [
            (r'"C:\TEMP\kb1-exit0.exe" /passive /norestart', "0"),
            (r'"C:\TEMP\kb3-exit3010.exe" /passive /norestart', "3010"),
        ])
        self.assertEqual(self.temp_files(), {"kb1-exit0.exe": self.signed, "kb3-exit3010.exe": self.signed})
        self.assertEqual(s.paths(), ["/dl/kb1-exit0.exe", "/dl/kb3-exit3010.exe?from=mirror"])
        headers = s.headers("/dl/kb1-exit0.exe")[0]
        self.assertEqual(headers.get("accept-language"), "zh-cn")
        self.assertEqual(headers.get("accept-encoding"), "gzip, deflate")
        self.assertIn("no-cache", headers.get("pragma", "") + headers.get("cache-control", ""))
        self.assert_page_ready_again(p)
        self.assertEqual(p.close(), 0)

    def test_a_gzip_body_is_saved_decoded(self):
        updates = [update("KB1", auto=True, urls=[self.server.gzip("/kb-gz-exit0.exe", self.signed)])]
        p = self.scan(updates)
        self.assertEqual(self.install(p, DONE), [])
        self.assertEqual(self.temp_files(), {"kb-gz-exit0.exe": self.signed})
        self.assertEqual(len(self.installs()), 1)
        self.assertEqual(p.close(), 0)

    def test_failed_downloads_are_never_saved_or_run(self):
        s = self.server
        updates = [
            update("404", auto=True, urls=[s.status("/kb404.exe", 404)]),
            update("FIN", auto=True, urls=[s.cut("/kbfin.exe", self.signed, 200000)]),
            update("RST", auto=True, urls=[s.cut("/kbrst.exe", self.signed, 200000, rst=True)]),
            update("refused", auto=True, urls=[refused_url("/kbrefused.exe")]),
            update("good", auto=True, urls=[s.file("/kbgood-exit0.exe", self.signed)]),
        ]
        p = self.scan(updates)
        boxes = self.install(p, failed(4, *((row, "下载失败") for row in (1, 2, 3, 4))))
        self.assertEqual(boxes, ["不能打开该URL!", "不能打开该URL!"])
        self.assertEqual(self.installs(), [(r'"C:\TEMP\kbgood-exit0.exe" /passive /norestart', "0")])
        self.assertEqual(self.temp_files(), {"kbgood-exit0.exe": self.signed})
        self.assert_page_ready_again(p)
        self.assertEqual(p.close(), 0)

    def test_unsigned_and_tampered_installers_never_run(self):
        s = self.server
        updates = [
            update("unsigned", auto=True, urls=[s.file("/kbunsigned-exit0.exe", self.unsigned)]),
            update("tampered", auto=True, urls=[s.file("/kbtampered-exit0.exe", signing.tampered(self.signed))]),
            update("signed", auto=True, urls=[s.file("/kbsigned-exit1603.exe", self.signed)]),
        ]
        p = self.scan(updates)
        # Each refusal says why; the third installer itself fails.
        final = failed(3, (1, "未签名"), (2, "签名无效(0x80096010)"), (3, "安装程序退出码1603"))
        self.assertEqual(self.install(p, final), [])
        self.assertEqual(self.installs(), [(r'"C:\TEMP\kbsigned-exit1603.exe" /passive /norestart', "1603")])
        self.assertEqual(set(self.temp_files()), {"kbsigned-exit1603.exe"})
        self.assertEqual(p.close(), 0)

    def test_an_installer_only_a_system_catalog_lists_is_refused_as_such(self):
        # Listed by its hash in a catalog of the system, but carrying no signature of its own: no signer to
        # check, so it never runs, and the reason says what it is rather than "未签名".
        listed = self.unsigned + b"catalog"
        folder = self.wine.host_path(catalog.CATROOT)
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "xltest.cat").write_bytes(catalog.catalog([listed]))
        s = self.server
        updates = [
            update("listed", auto=True, urls=[s.file("/kblisted-exit0.exe", listed)]),
            update("unsigned", auto=True, urls=[s.file("/kbunsigned-exit0.exe", self.unsigned)]),
        ]
        p = self.scan(updates)
        self.assertEqual(self.install(p, failed(2, (1, "仅有编录签名(文件本身未签名)"), (2, "未签名"))), [])
        self.assertEqual((self.installs(), self.temp_files()), ([], {}))
        self.assertEqual(p.close(), 0)

    def test_hostile_names_write_nothing_outside_the_folder(self):
        s = self.server
        hostile = ["/..%2F..%2Fevil-exit0.exe", "/dl/..%5Cevil-exit0.exe", "/dl/CON.exe", "/dl/"]
        updates = [update(f"H{i}", auto=True, urls=[s.file(path, self.signed)]) for i, path in enumerate(hostile)]
        updates.append(update("good", auto=True, urls=[s.file("/dl/kb-exit0.exe", self.signed)]))
        p = self.scan(updates)
        boxes = self.install(p, failed(4, *((row, "不能打开本地的文件") for row in (1, 2, 3, 4))))
        self.assertEqual(boxes, ["不能打开本地的文件!"] * 4)
        self.assertEqual(s.paths(), ["/dl/kb-exit0.exe"])  # a hostile row is not even requested
        self.assertEqual(self.installs(), [(r'"C:\TEMP\kb-exit0.exe" /passive /norestart', "0")])
        strays = [str(f) for f in self.wine.drive_c.rglob("evil*")]
        self.assertEqual(strays, [])
        self.assertEqual(p.close(), 0)

    def test_a_name_too_long_to_start_is_refused_before_it_is_fetched(self):
        # "C:\TEMP\" + name: 259 characters can still be started, 260 cannot (MAX_PATH with its NUL). The long
        # row is neither fetched nor left behind; the one that fits is installed.
        s = self.server
        fits, too_long = ("/dl/kb" + "x" * (n - len("kb-exit0.exe")) + "-exit0.exe" for n in (251, 252))
        updates = [update("long", auto=True, urls=[s.file(too_long, self.signed)]),
                   update("fits", auto=True, urls=[s.file(fits, self.signed)])]
        p = self.scan(updates)
        boxes = self.install(p, failed(1, (1, "不能打开本地的文件")))
        self.assertEqual(boxes, ["不能打开本地的文件!"])
        self.assertEqual(s.paths(), [fits])
        fits_path = "C:\\TEMP\\" + fits[len("/dl/"):]
        self.assertEqual(len(fits_path), 259)
        self.assertEqual(self.installs(), [(f'"{fits_path}" /passive /norestart', "0")])
        self.assertEqual(set(self.temp_files()), {fits[len("/dl/"):]})
        self.assertEqual(p.close(), 0)

    def test_on_a_slow_link_the_row_and_its_figures_show_before_a_whole_buffer_arrives(self):
        # 1000 bytes, then nothing until released: far less than the 16384 bytes one read asks for.
        s = self.server
        updates = [update("KB1", auto=True, urls=[s.stall("/dl/kb1-exit0.exe", self.signed, 1000)])]
        p = self.scan(updates)
        p.click(ctl.按钮_检测漏洞)
        total = str(round(len(self.signed) / 1024, 1))
        p.wait_until(lambda: p.caption(ctl.标签_状态).startswith(f"正在下载第1/1个\r\n已完成:1 KB(共{total} KB),"),
                     timeout=20, what="the 1000 bytes that arrived shown as 1 KB")
        s.release()
        p.wait_caption(ctl.标签_状态, DONE, timeout=60)
        self.assertEqual(self.temp_files(), {"kb1-exit0.exe": self.signed})
        self.assertEqual(p.close(), 0)

    def test_a_folder_that_is_a_link_elsewhere_gets_nothing(self):
        # Another user made C:\TEMP before us, as a link to a folder of the system: nothing is fetched, written
        # or run, and each checked row fails as a file that cannot be opened.
        elsewhere = self.wine.host_path(r"C:\windows\xl-elsewhere")
        elsewhere.mkdir(exist_ok=True)
        self.addCleanup(shutil.rmtree, elsewhere, True)
        self.wine.host_path(r"C:\TEMP").symlink_to(elsewhere)
        s = self.server
        updates = [update(f"U{i}", auto=True, urls=[s.file(f"/dl/kb{i}-exit0.exe", self.signed)]) for i in (1, 2)]
        p = self.scan(updates)
        boxes = self.install(p, failed(2, (1, "不能打开本地的文件"), (2, "不能打开本地的文件")))
        self.assertEqual(boxes, ["不能打开本地的文件!"] * 2)
        self.assertEqual(s.paths(), [])
        self.assertEqual(self.installs(), [])
        self.assertEqual(list(elsewhere.iterdir()), [])
        self.assertEqual(p.close(), 0)

    def test_closing_the_window_mid_download_ends_the_program_and_removes_the_partial_file(self):
        s = self.server
        # The body trickles in (8 KiB every 50 ms): the worker is between chunks many times a second.
        updates = [update("KB1", auto=True, urls=[s.file("/kb1-exit0.exe", self.signed, pause=0.05)]),
                   update("KB2", auto=True, urls=[s.file("/kb2-exit0.exe", self.signed)])]
        p = self.scan(updates)
        p.click(ctl.按钮_检测漏洞)
        p.wait_until(lambda: p.caption(ctl.标签_状态).startswith("正在下载第1/2个"), what="the download running")
        self.assertEqual(p.close(timeout=10), 0)
        self.assertEqual(self.temp_files(), {})
        self.assertEqual(self.installs(), [])
        self.assertEqual(s.paths(), ["/kb1-exit0.exe"])

    def test_closing_the_window_while_the_server_stalls_still_ends_the_program(self):
        # Wine's WinINet does not end a read that waits for data when its handles are closed (on Windows it
        # does): the host then ends the program after its grace period. Nothing is installed either way.
        s = self.server
        updates = [update("KB1", auto=True, urls=[s.stall("/kb1-exit0.exe", self.signed, 300000)])]
        p = self.scan(updates)
        p.click(ctl.按钮_检测漏洞)
        p.wait_until(lambda: p.caption(ctl.标签_状态).startswith("正在下载第1/1个"), what="the download running")
        self.assertEqual(p.close(timeout=15), 0)
        self.assertEqual(self.installs(), [])


class PatchSigners(PatchRun):
    """Who may sign what runs: nobody but Microsoft until an administrator lists a certificate for the machine."""

    def setUp(self):
        super().setUp()
        for key in (TRUSTED_SIGNERS, TRUSTED_SIGNERS.replace("HKLM", "HKCU")):
            self.wine.wine("reg", "delete", key, "/f", check=False)

    def rescan(self, p, count):
        p.click(ctl.按钮_检测漏洞)
        p.wait_caption(ctl.标签_状态, f"扫描完毕，共有{count}个可用更新！")
        p.wait_caption(ctl.按钮_检测漏洞, INSTALL)

    def test_another_signer_runs_only_once_listed_in_the_machine_key(self):
        updates = [update("KB1", auto=True, urls=[self.server.file("/kb1-exit0.exe", self.signed)])]
        refused = failed(1, (1, "签名者不受信任(Xiuling Test Patches)"))
        p = self.scan(updates)
        # Valid, but nobody trusts its signer: deleted, not run, counted, and the signer named.
        self.assertEqual(self.install(p, refused), [])
        self.assertEqual((self.installs(), self.temp_files()), ([], {}))

        # Listed in the user's own hive, which any program of the user can write: still refused.
        trust(self.wine, self.signer.thumbprint(), key=TRUSTED_SIGNERS.replace("HKLM", "HKCU"))
        self.rescan(p, 1)
        self.assertEqual(self.install(p, refused), [])
        self.assertEqual((self.installs(), self.temp_files()), ([], {}))

        # Listed for the machine, written as openssl prints it (colons) in lower case: it runs.
        trust(self.wine, self.signer.thumbprint().lower())
        self.rescan(p, 1)
        self.assertEqual(self.install(p, DONE), [])
        self.assertEqual(self.installs(), [(r'"C:\TEMP\kb1-exit0.exe" /passive /norestart', "0")])
        self.assertEqual(self.temp_files(), {"kb1-exit0.exe": self.signed})
        self.assertEqual(p.close(), 0)

    def test_a_file_not_validly_signed_stays_refused_whoever_is_listed(self):
        trust(self.wine, self.signer.thumbprint().replace(":", ""))
        s = self.server
        updates = [
            update("unsigned", auto=True, urls=[s.file("/kbunsigned-exit0.exe", self.unsigned)]),
            update("tampered", auto=True, urls=[s.file("/kbtampered-exit0.exe", signing.tampered(self.signed))]),
        ]
        p = self.scan(updates)
        # No signer named: an invalid signature names nobody, but says what is wrong.
        self.assertEqual(self.install(p, failed(2, (1, "未签名"), (2, "签名无效(0x80096010)"))), [])
        self.assertEqual((self.installs(), self.temp_files()), ([], {}))
        self.assertEqual(p.close(), 0)

    def test_a_certificate_that_only_claims_to_be_microsoft_is_refused(self):
        # Its subject reads like Microsoft's, but its chain ends in no Microsoft root.
        impostor = signing.Signer(harness.WORK / "patch-install" / "impostor",
                                  subject="/C=US/O=Microsoft Corporation/CN=Microsoft Windows")
        signed = impostor.sign(harness.built_file("xltestinstaller.exe"), impostor.folder / "signed.exe")
        updates = [update("KB1", auto=True, urls=[self.server.file("/kb1-exit0.exe", signed)])]
        p = self.scan(updates)
        self.assertEqual(self.install(p, failed(1, (1, "签名者不受信任(Microsoft Corporation)"))), [])
        self.assertEqual((self.installs(), self.temp_files()), ([], {}))
        self.assertEqual(p.close(), 0)


class PatchBinding(PatchRun):
    """Every file that runs is the update's own: the agent checks it against the digests of the update's
    metadata (CopyToCache), on top of the signer rule. What the page cannot run, the agent installs itself."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.wine is not None and not cls.skip_reason:
            trust(cls.wine, cls.signer.thumbprint())
            # Another installer by the same listed signer: validly signed, and not the update's file.
            work = harness.WORK / "patch-install" / cls.__name__
            cls.other = cls.signer.sign(harness.built_file("xltestinstaller.exe"), work / "other.exe",
                                        name="Another tool")

    def test_another_validly_signed_installer_at_the_address_never_runs(self):
        s = self.server
        genuine = s.url("/dl/kb1-exit0.exe")
        updates = [
            # The server answers the update's address with the other installer; the agent knows the genuine one.
            update("KB1", auto=True, urls=[s.file("/dl/kb1-exit0.exe", self.other)], files={genuine: self.signed}),
            update("KB2", auto=True, urls=[s.file("/dl/kb2-exit0.exe", self.signed)]),
        ]
        self.assertNotEqual(self.other, self.signed)
        p = self.scan(updates)
        self.assertEqual(self.install(p, failed(1, (1, "文件与更新不符(0x80246002)"))), [])
        self.assertEqual(self.installs(), [(r'"C:\TEMP\kb2-exit0.exe" /passive /norestart', "0")])
        self.assertEqual(self.temp_files(), {"kb2-exit0.exe": self.signed})
        copies = self.agent.copies()
        self.assertEqual(copies, [(r"KB1 member 0 C:\TEMP\kb1-exit0.exe", False),
                                  (r"KB2 member 0 C:\TEMP\kb2-exit0.exe", True)])
        self.assertEqual(self.agent.live(), 0)
        self.assertEqual(p.close(), 0)

    def test_an_agent_that_refuses_every_file_fails_closed_with_its_code(self):
        updates = [update("KB1", auto=True, urls=[self.server.file("/kb1-exit0.exe", self.signed)],
                          copy_error=0x8024000B)]
        p = self.scan(updates)
        self.assertEqual(self.install(p, failed(1, (1, "文件与更新不符(0x8024000B)"))), [])
        self.assertEqual((self.installs(), self.temp_files()), ([], {}))
        self.assertEqual(p.close(), 0)

    def test_an_address_the_agent_did_not_name_is_never_fetched(self):
        # The agent lists KB1 at one address while the row's record names another (the agent's answer changed
        # between the scan and the run): nothing is fetched, written or run.
        s = self.server
        first = [update("KB1", auto=True, urls=[s.file("/dl/kb1-exit0.exe", self.signed)])]
        p = self.scan(first)
        self.agent.serve(self.bind([update("KB1", auto=True, urls=[s.file("/mirror/kb1-exit0.exe", self.signed)])]))
        self.assertEqual(self.install(p, failed(1, (1, "下载地址不是系统更新服务给出的地址"))), [])
        self.assertEqual((s.paths(), self.installs(), self.temp_files()), ([], [], {}))
        self.assertEqual(p.close(), 0)

    def test_updates_the_page_cannot_run_are_installed_by_the_agent(self):
        s = self.server
        updates = [
            update("KB1", auto=True, urls=["http://127.0.0.1:9/windows10.0-kb1-x64.psf"]),
            update("KB2", auto=True, bundle=[["http://127.0.0.1:9/kb2.cab", "http://127.0.0.1:9/kb2.psf"]]),
            update("KB3", auto=True, urls=[s.file("/kb3-exit0.exe", self.signed)]),
        ]
        p = self.scan(updates, install={"ResultCode": 2, "RebootRequired": True})
        p.click(ctl.按钮_检测漏洞)
        p.wait_until(lambda: p.caption(ctl.标签_状态).startswith("正在由系统更新服务"), what="the agent at work")
        self.assertEqual(self.finish(p, DONE + RESTART), [RESTART_BOX])
        self.assertEqual(self.agent.jobs(), ["download KB1", "install KB1", "download KB2", "install KB2"])
        self.assertEqual(s.paths(), ["/kb3-exit0.exe"])  # the page fetched only its own row
        self.assertEqual(self.installs(), [(r'"C:\TEMP\kb3-exit0.exe" /passive /norestart', "0")])
        self.assertEqual(self.agent.live(), 0)
        self.assertEqual(p.close(), 0)

    def test_an_agent_that_cannot_download_counts_the_row_as_failed(self):
        updates = [update("KB1", auto=True, urls=["http://127.0.0.1:9/kb1.psf"])]
        p = self.scan(updates, download={"ResultCode": 4, "HResult": 0x80240022})
        self.assertEqual(self.install(p, failed(1, (1, "系统更新服务下载失败(0x80240022)"))), [])
        self.assertEqual(self.agent.jobs(), ["download KB1"])
        self.assertEqual(p.close(), 0)


if __name__ == "__main__":
    harness.main()
