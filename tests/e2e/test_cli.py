"""The console companion xiuling-cli.exe under Wine: each verb run as a process in the test's prefix, beside
xiuling.exe, its JSON parsed and its effects checked where they land (the window's tree, the service manager's
start values, the files, the installers that ran). The fixtures are the window's own: the dummy services, the
clean-up's files, the fake update agent with the local patch server and the signed stand-in installer."""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import harness
from update_agent import FakeUpdateAgent, update

sys.path.insert(0, str(Path(__file__).resolve().parent / "services"))
sys.path.insert(0, str(Path(__file__).resolve().parent / "patch_install"))
import service_prefix  # noqa: E402
import signing  # noqa: E402
from patch_server import PatchServer  # noqa: E402

FOLDER = r"C:\xiuling"
CLI = FOLDER + r"\xiuling-cli.exe"
RECORD = r"C:\ProgramData\Xiuling\services.txt"
INSTALLS_LOG = r"C:\xltest\installs.log"
TRUSTED_SIGNERS = r"HKLM\Software\Xiuling\TrustedUpdateSigners"
ICON_KEY = r"Control Panel\desktop\WindowMetrics"
START_WORDS = {0: "boot", 1: "system", 2: "auto", 3: "demand", 4: "disabled"}


class CliRun(harness.TestCase):
    """Installs the window program and the console program side by side; no tests of its own."""

    needs = ("xiuling.exe", "krnln.fnr", "xiuling-cli.exe")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.wine is not None:
            files = harness.program_files()
            files["xiuling-cli.exe"] = harness.built_file("xiuling-cli.exe")
            cls.wine.install(FOLDER, files)

    def cli(self, *args, timeout=180, env=None):
        """Runs the console program: (exit code, stdout, stderr). env: variables added to the prefix's."""
        if env is None:
            return self.wine.wine(CLI, *args, timeout=timeout, check=False)
        return harness.run_quiet(["wine", CLI, *args], env={**self.wine.env, **env}, timeout=timeout,
                                 check=False)

    def cli_json(self, *args, timeout=180, env=None):
        """Runs a verb with --json: (exit code, the document). Standard output holds that one document."""
        status, out, err = self.cli(*args, "--json", timeout=timeout, env=env)
        try:
            document = json.loads(out)
        except json.JSONDecodeError:
            self.fail(f"{' '.join(args)}: no JSON document on stdout (exit {status}): {out!r} {err!r}")
        self.assertEqual(document["exitCode"], status)
        self.assertEqual(document["verb"], args[0] if args[0] in ("info", "clean") else " ".join(args[:2]))
        self.assertEqual(document["faults"], [])
        return status, document


class CliBasics(CliRun):
    def test_info_equals_the_pages_tree_item_for_item(self):
        status, document = self.cli_json("info")
        self.assertEqual(status, 0)
        tree = [(item["text"], item["depth"]) for item in document["result"]["tree"]]
        self.assertGreater(len(tree), 10)
        self.assertEqual([text for text, depth in tree if depth == 0],
                         ["系统信息", "硬件信息", "软件版本", "岫灵安全中心"])

        p = self.start_program(FOLDER)
        items = p.wait_until(lambda: (lambda t: t if len(t) >= len(tree) else None)(p.tree_items()),
                             timeout=60, what=f"{len(tree)} tree items")
        self.assertEqual(items, tree)
        self.assertEqual(p.close(), 0)

        # The readable form: the same items, indented two spaces a level, UTF-8 when redirected.
        status, out, _ = self.cli("info")
        self.assertEqual(status, 0)
        self.assertEqual(out.replace("\r\n", "\n").splitlines(), ["  " * depth + text for text, depth in tree])

    def test_usage_errors_exit_2_with_one_line(self):
        cases = [
            ((), "缺少命令"),
            (("defrag",), "未知的命令：defrag"),
            (("services",), "services 之后缺少动作"),
            (("info", "--verbose"), "不认识选项 --verbose"),
            (("updates", "install"), "需要 --all 或 --id"),
            (("clean", "--list"), "--list 之后缺少文件名"),
            (("services", "restore", "--dry-run"), "不认识选项 --dry-run"),
        ]
        for args, says in cases:
            with self.subTest(args=args):
                status, out, err = self.cli(*args)
                self.assertEqual(status, 2)
                self.assertEqual(out, "")
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn(says, err)

    def test_help_and_version(self):
        status, out, _ = self.cli("--help")
        self.assertEqual(status, 0)
        for verb in ("info", "services optimise", "clean", "icons repair", "updates install"):
            self.assertIn(verb, out)
        self.assertEqual(self.cli("--version")[:2], (0, "xiuling-cli 1.0\n"))

    def test_icons_repair_puts_the_setting_back(self):
        self.wine.driver.call("reg_set", ICON_KEY, "Shell Icon Size", "32")
        status, document = self.cli_json("icons", "repair")
        self.assertEqual(status, 0)
        self.assertTrue(document["result"]["repaired"])
        self.assertEqual([m["text"] for m in document["messages"]], ["修复完毕！"])
        self.assertEqual(self.wine.driver.call("reg_get", ICON_KEY, "Shell Icon Size").get("text"), "32")


class CliServices(CliRun):
    """Against Wine's own service manager with the dummy services of the service page's tests."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.wine is None:
            return
        cls.skip_reason = service_prefix.missing_binaries()
        if cls.skip_reason is None:
            cls.services = service_prefix.ServicePrefix(cls.wine)

    def test_dry_run_changes_nothing_then_optimise_and_restore_round_trip(self):
        record = self.wine.host_path(RECORD)
        record.unlink(missing_ok=True)
        before = service_prefix.start_values(self.wine)

        status, document = self.cli_json("services", "optimise", "--dry-run")
        self.assertEqual(status, 0)
        self.assertEqual(service_prefix.start_values(self.wine), before, "a dry run changes nothing")
        self.assertFalse(record.exists(), "a dry run keeps no record")
        listed = document["result"]["services"]
        self.assertEqual([s["name"] for s in listed], [key for _, key in service_prefix.tiers()])
        would = {s["name"].lower() for s in listed if s.get("changes")}
        for s in listed:
            if s["present"] and "error" not in s and s["name"].lower() in before:
                self.assertEqual(START_WORDS[before[s["name"].lower()]], s["current"])

        status, document = self.cli_json("services", "optimise", timeout=300)
        # The dummy that refuses its stop is the one failed action; the output names what it did.
        self.assertEqual(status, 1)
        self.assertTrue(any(m["text"].endswith("其中1项操作失败。") for m in document["messages"]),
                        document["messages"])
        after = service_prefix.start_values(self.wine)
        changed = {key for key, value in after.items() if before.get(key) != value}
        self.assertEqual(changed, would, "the dry run listed exactly what the run changed")

        status, document = self.cli_json("services", "record")
        self.assertEqual(status, 0)
        self.assertEqual(document["result"]["status"], "present")
        recorded = {s["name"].lower(): s["startType"] for s in document["result"]["services"]}
        for key in changed:
            self.assertEqual(recorded[key], START_WORDS[before[key]], key)

        status, document = self.cli_json("services", "restore", timeout=300)
        self.assertEqual(status, 0, document)
        self.assertEqual(document["result"]["failed"], [])
        restored = service_prefix.start_values(self.wine)
        self.assertEqual({k: restored.get(k) for k in before}, before)
        self.assertFalse(record.exists(), "everything restored: the record is gone")

    def test_a_restore_where_every_service_matches_its_record_ends_with_the_record_gone(self):
        record = self.wine.host_path(RECORD)
        record.unlink(missing_ok=True)
        self.addCleanup(record.unlink, missing_ok=True)
        self.cli_json("services", "optimise", timeout=300)
        kept = record.read_bytes()
        status, document = self.cli_json("services", "restore", timeout=300)
        self.assertEqual(status, 0, document)
        # The same record again: every service is as it says now, so nothing is asked and nothing refused.
        record.write_bytes(kept)
        before = service_prefix.start_values(self.wine)
        status, document = self.cli_json("services", "restore", timeout=300)
        self.assertEqual(status, 0, document)
        result = document["result"]
        self.assertEqual(result["failed"], [])
        self.assertEqual(result["unchanged"], result["restored"])
        self.assertGreater(len(result["restored"]), 0)
        self.assertEqual(service_prefix.start_values(self.wine), before)
        self.assertFalse(record.exists(), "every service as recorded: the record is gone")

    def test_a_second_run_while_one_holds_the_machine_wide_lock_changes_nothing_and_exits_4(self):
        record = self.wine.host_path(RECORD)
        record.unlink(missing_ok=True)
        self.addCleanup(record.unlink, missing_ok=True)
        before = service_prefix.start_values(self.wine)
        # The first run holds the lock for 45 s before it reads the record (a test switch of the program).
        env = {**self.wine.env, "XL_HOLD_SERVICE_LOCK_MS": "45000"}
        with tempfile.TemporaryFile() as out:
            first = subprocess.Popen(["wine", CLI, "services", "optimise", "--json"], env=env, stdout=out,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
            try:
                time.sleep(10)
                self.assertIsNone(first.poll(), "the first run is still holding the lock")
                for verb in (("services", "optimise"), ("services", "restore")):
                    with self.subTest(verb=verb):
                        status, document = self.cli_json(*verb)
                        self.assertEqual(status, 4, document)
                        self.assertIn("另一个服务优化或恢复正在进行", document["messages"][0]["text"])
                self.assertEqual(service_prefix.start_values(self.wine), before, "the second changed nothing")
                self.assertFalse(record.exists(), "the second wrote no record")
                first.wait(timeout=300)
            finally:
                if first.poll() is None:
                    os.killpg(first.pid, signal.SIGKILL)
                    first.wait()
            out.seek(0)
            document = json.loads(out.read().decode("utf-8"))
        self.assertEqual(document["verb"], "services optimise")
        self.assertIn(first.returncode, (0, 1), document)  # the dummy that refuses its stop may fail
        self.assertTrue(record.exists(), "the first ran once the lock was its own")
        status, document = self.cli_json("services", "restore", timeout=300)
        self.assertEqual(status, 0, document)

    def test_a_folder_that_is_not_the_administrators_is_refused_with_exit_4(self):
        # Wine keeps no owner: taken at its word (a test switch), the folder is the running user's.
        record = self.wine.host_path(RECORD)
        record.parent.mkdir(parents=True, exist_ok=True)
        record.write_text("Alerter\tdemand\tno\trunning\t2026-12-13T04:05:06Z\n", encoding="utf-8")
        self.addCleanup(record.unlink, missing_ok=True)
        kept = record.read_bytes()
        before = service_prefix.start_values(self.wine)
        env = {"XL_WINE_KEEPS_SECURITY": "1"}
        for verb in (("services", "optimise"), ("services", "restore"), ("services", "record")):
            with self.subTest(verb=verb):
                status, document = self.cli_json(*verb, env=env)
                self.assertEqual(status, 4, document)
                text = "\n".join([m["text"] for m in document["messages"]] +
                                  [document["result"].get("problem", "")])
                self.assertIn("所有者", text)
        status, document = self.cli_json("services", "record", env=env)
        self.assertEqual(document["result"]["status"], "untrusted")
        self.assertEqual(document["result"]["record"], r"C:\ProgramData\Xiuling")
        self.assertEqual(service_prefix.start_values(self.wine), before)
        self.assertEqual(record.read_bytes(), kept, "nothing lost")

    def test_a_damaged_record_stops_the_run_with_exit_4(self):
        record = self.wine.host_path(RECORD)
        record.parent.mkdir(parents=True, exist_ok=True)
        record.write_text("Alerter\tdemand\tno\trunning\n", encoding="utf-8")
        self.addCleanup(record.unlink, missing_ok=True)
        before = service_prefix.start_values(self.wine)
        for verb in (("services", "optimise"), ("services", "restore"), ("services", "record")):
            with self.subTest(verb=verb):
                status, document = self.cli_json(*verb)
                self.assertEqual(status, 4)
        self.assertEqual(service_prefix.start_values(self.wine), before)


class CliCleanup(CliRun):
    ROOT = r"C:\xltest\clean"

    def make(self, name, size):
        path = self.wine.host_path(self.ROOT + "\\" + name)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(b"x" * size)
        return path

    def test_dry_run_deletes_nothing_and_reports_what_the_clean_up_then_frees(self):
        files = [self.make("dry\\a.tmp", 1536), self.make("dry\\sub\\b.tmp", 4096), self.make("dry\\keep.txt", 10)]
        listing = self.wine.host_path(r"C:\xltest\清理列表.edb")
        listing.write_bytes(f"{self.ROOT}\\dry\\*.tmp\t递归\r\n{self.ROOT}\\dry\\gone.bin\r\n".encode("utf-8-sig"))

        status, dry = self.cli_json("clean", "--list", r"C:\xltest\清理列表.edb", "--dry-run")
        self.assertEqual(status, 0)
        self.assertTrue(all(f.exists() for f in files), "a dry run deletes nothing")
        self.assertEqual(dry["result"]["list"], r"C:\xltest\清理列表.edb")
        self.assertEqual([e["size"] for e in dry["result"]["entries"]], ["2个文件，5.5 KB", "0个文件"])
        self.assertEqual(dry["result"]["total"], "可释放 5.5 KB（2个文件）")

        status, done = self.cli_json("clean", "--list", r"C:\xltest\清理列表.edb")
        self.assertEqual(status, 0)
        self.assertEqual([e["size"] for e in done["result"]["entries"]], ["已释放 5.5 KB", "已释放 0 B"])
        self.assertEqual(done["result"]["total"], "共释放 5.5 KB")
        self.assertEqual([f.exists() for f in files], [False, False, True])

    def test_an_unreadable_list_exits_4_and_deletes_nothing(self):
        keep = self.make("unread\\c.tmp", 10)
        for args in (("clean", "--list", r"C:\xltest\none.edb"), ("clean", "--list", r"C:\xltest\none.edb",
                                                                  "--dry-run")):
            with self.subTest(args=args):
                status, document = self.cli_json(*args)
                self.assertEqual(status, 4)
                self.assertTrue(keep.exists())


class CliUpdates(CliRun):
    """Against the fake update agent, the local patch server and the signed stand-in installer."""

    needs = CliRun.needs + ("fake_update_agent.dll", "xltestinstaller.exe")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.wine is None:
            return
        cls.skip_reason = signing.missing()
        if cls.skip_reason:
            return
        cls.agent = FakeUpdateAgent(cls.wine)
        work = harness.WORK / "cli-updates"
        shutil.rmtree(work, ignore_errors=True)
        cls.signer = signing.Signer(work)
        cls.signed = cls.signer.sign(harness.built_file("xltestinstaller.exe"), work / "signed.exe")
        cls.unsigned = harness.built_file("xltestinstaller.exe").read_bytes()
        cls.wine.wine("reg", "add", TRUSTED_SIGNERS, "/v", cls.signer.thumbprint(), "/t", "REG_SZ", "/d",
                      "test update server", "/f")

    def setUp(self):
        super().setUp()
        self.server = PatchServer()
        self.addCleanup(self.server.stop)
        shutil.rmtree(self.wine.host_path(r"C:\TEMP"), ignore_errors=True)
        self.wine.host_path(INSTALLS_LOG).unlink(missing_ok=True)

    def installs(self):
        log = self.wine.host_path(INSTALLS_LOG)
        if not log.exists():
            return []
        return [line.rsplit("\t", 1)[0] for line in log.read_text(encoding="utf-8").splitlines()]

    def test_scan_lists_the_missing_updates(self):
        self.agent.serve([update("安全更新 (KB5001)", "说明", size="2048", auto=True,
                                 urls=[self.server.url("/dl/kb5001-exit0.exe")]),
                          update("Driver", urls=[self.server.url("/dl/driver-exit0.exe")])])
        status, document = self.cli_json("updates", "scan")
        self.assertEqual(status, 0)
        result = document["result"]
        self.assertEqual(result["status"], "扫描完毕，共有2个可用更新！")
        self.assertFalse(result["rebootRequired"])
        self.assertEqual([(u["id"], u["title"], u["size"], u["selected"]) for u in result["updates"]],
                         [("KB5001", "安全更新 (KB5001)", "2 KB", True),
                          ("driver-exit0.exe", "Driver", "0 KB", False)])
        self.assertEqual(self.installs(), [])

    def test_install_runs_the_signed_installer_and_refuses_the_unsigned_one(self):
        s = self.server
        # The agent's metadata knows each file the server delivers (the page installs only those).
        def served(title, path, data):
            url = s.file(path, data)
            return update(title, urls=[url], files={url: data})

        self.agent.serve([served("Good (KB1)", "/dl/kb1-exit0.exe", self.signed),
                          served("Unsigned (KB2)", "/dl/kb2-exit0.exe", self.unsigned),
                          served("Other (KB3)", "/dl/kb3-exit0.exe", self.signed)])
        status, document = self.cli_json("updates", "install", "--id", "KB1", "kb2", "--id", "KB9", timeout=300)
        self.assertEqual(status, 1)
        result = document["result"]
        self.assertEqual([u["id"] for u in result["installed"]], ["KB1"])
        self.assertEqual([u["id"] for u in result["failed"]], ["KB2"])
        self.assertEqual(result["failed"][0]["reasons"], ["未签名"])
        self.assertFalse(result["rebootRequired"])
        self.assertEqual(result["notMissing"], ["KB9"])
        self.assertEqual(self.installs(), [r'"C:\TEMP\kb1-exit0.exe" /passive /norestart'])
        self.assertFalse(self.wine.host_path(r"C:\TEMP\kb2-exit0.exe").exists(), "the unsigned file is gone")
        self.assertEqual(s.paths(), ["/dl/kb1-exit0.exe", "/dl/kb2-exit0.exe"])

        # --all takes every missing update.
        self.wine.host_path(INSTALLS_LOG).unlink(missing_ok=True)
        self.agent.serve([served("Other (KB3)", "/dl/kb3-exit3010.exe", self.signed)])
        status, document = self.cli_json("updates", "install", "--all", timeout=300)
        self.assertEqual(status, 0)
        self.assertEqual(self.installs(), [r'"C:\TEMP\kb3-exit3010.exe" /passive /norestart'])
        # 3010: installed, and Windows must restart (nothing restarts it).
        self.assertTrue(document["result"]["rebootRequired"])
        self.assertTrue(document["result"]["installed"][0]["rebootRequired"])

    def test_without_an_update_agent_exit_4(self):
        self.agent.unregister()
        self.addCleanup(self.agent.register)
        for verb in (("updates", "scan"), ("updates", "install", "--all")):
            with self.subTest(verb=verb):
                status, document = self.cli_json(*verb)
                self.assertEqual(status, 4)
                self.assertIn("扫描失败", document["result"]["status"])


if __name__ == "__main__":
    harness.main()
