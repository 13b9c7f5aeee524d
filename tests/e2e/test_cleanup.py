"""The clean-up on page 2 and the icon repair on page 3, against real files and the live registry of the test
prefix. What a pattern deletes is held against the long-name rule and against what Wine's own FindFirstFileW
matches (probes/findlist.exe), which also takes generated short names; the broadcasts are seen by a window in
another process (probes/setting_listener.exe)."""

import os
import re
import subprocess
import time

import harness

PROGRAM = r"C:\xiuling"
LIST = PROGRAM + r"\filelist.edb"
ROOT = r"C:\xltest"
PROBES = harness.E2E_BIN
READ_ONLY, HIDDEN, SYSTEM = "+r", "+h", "+s"

# Over 260 UTF-16 units in all, with Chinese names and blanks (each Linux name stays under 255 bytes).
LONG = ROOT + "\\" + "\\".join(["长路径" * 20, "目录名" * 20, "文件夹" * 20, "子 目录" * 15, "更多一层" * 10])


class Files:
    """Files of the prefix's C: drive, made and inspected from the Linux side."""

    def __init__(self, wine):
        self.wine = wine

    def make(self, path, attributes=()):
        host = self.wine.host_path(path)
        host.parent.mkdir(parents=True, exist_ok=True)
        host.write_bytes(b"x")
        if READ_ONLY in attributes:
            os.chmod(host, 0o444)  # Wine reports a file without write permission as read-only
        dos = [a for a in attributes if a != READ_ONLY]
        if dos:
            self.wine.wine("cmd", "/c", "attrib", *dos, path)
        return path

    def folder(self, path):
        self.wine.host_path(path).mkdir(parents=True, exist_ok=True)
        return path

    def exists(self, path):
        return self.wine.host_path(path).exists()

    def names(self, folder):
        host = self.wine.host_path(folder)
        return sorted(p.name for p in host.iterdir()) if host.exists() else []

    def write_list(self, text, encoding="utf-8-sig"):
        self.wine.host_path(LIST).parent.mkdir(parents=True, exist_ok=True)
        self.wine.host_path(LIST).write_bytes(text.replace("\n", "\r\n").encode(encoding))


def long_name_matches(pattern, name):
    """The clean-up's rule: "*" any run, "?" one character, no case; "stem.*" also takes dotless names."""
    regex = "".join(".*" if c == "*" else "." if c == "?" else re.escape(c) for c in pattern)
    if re.fullmatch(regex, name, re.IGNORECASE | re.DOTALL):
        return True
    return pattern.endswith(".*") and "." not in name and long_name_matches(pattern[:-2], name)


def find_entries(wine, patterns):
    """(argument index, attributes, short name, name) of every match the probe lists, as the system gives them."""
    out = wine.wine(PROBES / "findlist.exe", *patterns)[1]
    for line in out.splitlines():
        index, attributes, short, name = line.split("\t", 3)
        yield int(index), int(attributes), short, name


def windows_matches(wine, patterns):
    """{pattern: set of file names} as FindFirstFileW/FindNextFileW yield them, folders left out."""
    found = {p: set() for p in patterns}
    for index, attributes, _, name in find_entries(wine, patterns):
        if not attributes & 16:
            found[patterns[index - 1]].add(name)
    return found


def short_name(wine, path):
    """The short name the system made for the file or folder `path` names (its last component)."""
    short = next(find_entries(wine, [path]))[2]
    assert short, f"no short name for {path}"
    return short


TOTAL = "标签_清理合计"


def wait_preview(program):
    """Shows page 2 and waits for the preview's total; gives the grid's rows (path, outcome, size)."""
    program.select_page(2)
    program.wait_until(lambda: program.caption(TOTAL).startswith("可释放 "), timeout=120,
                       what="the preview's total")
    return program.report("高级表格1").rows


def run_cleanup(test, program, columns=2):
    """Clicks "开始清理" and waits for the run's end: the button enabled again and the total freed shown."""
    program.select_page(2)
    before = program.caption(TOTAL)
    program.click("按钮2")
    try:  # the run started: the button goes grey or the total changes (a short run may end before a look)
        program.wait_until(lambda: not program.enabled("按钮2") or program.caption(TOTAL) != before,
                           timeout=10, what="the clean-up to start")
    except AssertionError:
        pass
    program.wait_until(lambda: program.enabled("按钮2") and program.caption(TOTAL).startswith("共释放 "),
                       timeout=120, what="the clean-up's end")
    return [row[:columns] for row in program.report("高级表格1").rows]


class Cleanup(harness.TestCase):
    needs = ("xiuling.exe", "krnln.fnr", "findlist.exe")

    def setUp(self):
        super().setUp()
        self.files = Files(self.wine)

    def test_list_outcomes_progress_and_files_left(self):
        f = self.files
        temp = self.wine.wine("cmd", "/c", "echo", "%TEMP%")[1].strip()
        f.make(ROOT + r"\plain\del.txt")
        f.make(ROOT + r"\plain\ro.txt", [READ_ONLY])
        f.make(ROOT + r"\plain\a1.txt")
        for n in range(1, 6):
            f.make(ROOT + rf"\all\{n}.tmp")
        f.make(ROOT + r"\all\keep.log")
        f.make(ROOT + r"\some\a.tmp")
        f.make(ROOT + r"\some\b.tmp", [READ_ONLY])
        f.make(ROOT + r"\some\c.tmp", [READ_ONLY])
        f.make(ROOT + r"\some\d.tmp", [HIDDEN])
        f.make(ROOT + r"\some\e.tmp", [SYSTEM])
        f.make(ROOT + r"\some\sub.tmp\inner.tmp")
        f.make(ROOT + r"\none\keep.txt")
        f.make(PROGRAM + r"\stray.tmp")  # the program's own folder is its current directory
        f.make(temp + r"\xl-clean-1.tmp")
        f.make(temp + r"\xl-clean-2.tmp")
        f.make(LONG + r"\第一 个.tmp")
        f.make(LONG + r"\第二个.tmp")
        f.make(LONG + r"\留下.txt")
        entries = [
            (ROOT + r"\plain\del.txt", "清除完毕"),
            (ROOT + r"\plain\ro.txt", "无法清除"),
            (ROOT + r"\plain\missing.txt", "找不到文件"),
            (ROOT + r"\plain\a?.txt", "找不到文件"),
            (ROOT + r"\all\*.tmp", "全部清除"),
            (ROOT + r"\some\*.tmp", "2个文件无法清除"),
            (ROOT + r"\none\*.zzz", "找不到文件"),
            ("*.tmp", "找不到文件"),
            (r"%TEMP%\xl-clean-*.tmp", "全部清除"),
            (r"%XL_NOT_DEFINED%\*.tmp", "找不到文件"),
            (LONG + r"\*.tmp", "全部清除"),
            (LONG + r"\留下.txt", "清除完毕"),
        ]
        p = self.start_program()  # installs the shipped list: ours replaces it
        f.write_list("# 清理列表\n\n" + "\n".join(path + "\t说明" for path, _ in entries) + "\n")
        self.assertEqual(run_cleanup(self, p), [list(e) for e in entries])
        self.assertEqual(p.progress(), 100)
        self.assertFalse(p.message_box_open())

        self.assertEqual(f.names(ROOT + r"\plain"), ["a1.txt", "ro.txt"])
        self.assertEqual(f.names(ROOT + r"\all"), ["keep.log"])
        self.assertEqual(f.names(ROOT + r"\some"), ["b.tmp", "c.tmp", "sub.tmp"])
        self.assertEqual(f.names(ROOT + r"\some\sub.tmp"), ["inner.tmp"])
        self.assertEqual(f.names(ROOT + r"\none"), ["keep.txt"])
        self.assertTrue(f.exists(PROGRAM + r"\stray.tmp"))
        self.assertFalse(f.exists(temp + r"\xl-clean-1.tmp"))
        self.assertEqual(f.names(LONG), [])

        # A second click reloads the list and handles every row again.
        f.make(ROOT + r"\plain\del.txt")
        rows = run_cleanup(self, p)
        self.assertEqual([outcome for _, outcome in rows],
                         ["清除完毕", "无法清除", "找不到文件", "找不到文件", "找不到文件", "2个文件无法清除",
                          "找不到文件", "找不到文件", "找不到文件", "找不到文件", "找不到文件", "找不到文件"])
        self.assertEqual(p.close(), 0)

    def test_a_file_open_elsewhere_counts_as_left_until_it_is_closed(self):
        f = self.files
        for name in ("a.tmp", "held.tmp", "c.tmp"):
            f.make(ROOT + "\\busy\\" + name)
        p = self.start_program()
        driver = p.driver
        driver.call("hold_file", ROOT + "\\busy\\held.tmp")
        try:
            f.write_list(ROOT + "\\busy\\*.tmp\t说明\n")
            # The delete of a file open elsewhere waits for that handle: the name is still there when the
            # pattern's files are looked at again.
            self.assertEqual(run_cleanup(self, p), [[ROOT + "\\busy\\*.tmp", "1个文件无法清除"]])
            self.assertEqual(f.names(ROOT + "\\busy"), ["held.tmp"])
        finally:
            driver.call("release_files")
        self.assertEqual(f.names(ROOT + "\\busy"), [])  # the waiting delete happened at the close
        self.assertEqual(p.close(), 0)

    def test_patterns_delete_the_long_names_they_match(self):
        names = ["a.txt", "a.txtx", "noext", "x.y.z", "with blank.txt", "中文 名.txt", "b.TXT",
                 "a.txt.bak", "longextension.html", "ab", ".dot"]
        patterns = ["*.txt", "*.*", "*", "a*", "*x*", "?.txt*", "*.htm", "*.t?t", "a.*", "中*", "* *"]
        folders = []
        for i, _ in enumerate(patterns):
            folder = ROOT + rf"\awk{i}"
            for name in names:
                self.files.make(folder + "\\" + name)
            self.files.folder(folder + r"\sub.txt")  # a folder whose name matches many patterns
            self.files.make(folder + r"\sub.txt\inner.txt")
            folders.append(folder)
        full = [folder + "\\" + pattern for folder, pattern in zip(folders, patterns)]
        expected = windows_matches(self.wine, full)
        p = self.start_program()
        self.files.write_list("\n".join(full) + "\n")
        rows = run_cleanup(self, p)
        for (folder, pattern, path), row in zip(zip(folders, patterns, full), rows):
            with self.subTest(pattern):
                deleted = set(names) - set(self.files.names(folder))
                long_names = {name for name in names if long_name_matches(pattern, name)}
                self.assertEqual(deleted, long_names)
                # Windows' own search also matches the generated short names; those files stay.
                self.assertLessEqual(long_names, expected[path])
                self.assertEqual(row, [path, "全部清除" if long_names else "找不到文件"])
                self.assertEqual(self.files.names(folder + r"\sub.txt"), ["inner.txt"])
        self.assertEqual(p.close(), 0)

    def test_shipped_list_cleans_the_temporary_folders_and_caches(self):
        f = self.files
        temp = self.wine.wine("cmd", "/c", "echo", "%TEMP%")[1].strip()
        local = self.wine.wine("cmd", "/c", "echo", "%LOCALAPPDATA%")[1].strip()
        ours = [f.make(temp + r"\xl-old.tmp"), f.make(temp + r"\无扩展名", [HIDDEN]),
                f.make(temp + r"\xl-sub\inner.tmp"), f.make(r"C:\windows\temp\xl-setup.log"),
                f.make(r"C:\windows\SoftwareDistribution\Download\ab12\update.cab"),
                f.make(local + r"\Google\Chrome\User Data\Default\Cache\Cache_Data\f_000001"),
                f.make(local + r"\CrashDumps\app.exe.1234.dmp")]
        kept = [f.make(local + r"\Google\Chrome\User Data\Default\Cookies"),
                f.make(local + r"\Google\Chrome\User Data\Default\History")]
        shipped = [line.split("\t")[0] for line in
                   (harness.REPO / "tools" / "filelist.edb").read_text(encoding="utf-8").splitlines()
                   if line.strip() and not line.startswith("#")]
        p = self.start_program()  # with the list the build ships
        rows = run_cleanup(self, p)
        self.assertEqual([path for path, _ in rows], shipped)
        for _, outcome in rows:  # Wine's own files in use there may stay; nothing shipped is protected
            self.assertRegex(outcome, r"^(全部清除|找不到文件|[1-9][0-9]*个文件无法清除)$")
        for path in ours:
            self.assertFalse(f.exists(path), path)
        for path in kept:
            self.assertTrue(f.exists(path), path)
        self.assertTrue(self.wine.host_path(temp + r"\xl-sub").is_dir())  # folders stay
        self.assertEqual(p.close(), 0)

    def test_closing_the_window_stops_a_long_clean_up_after_the_file_at_hand(self):
        # Twenty thousand entries, one file each: the rows go by far faster than the window can show them.
        f = self.files
        folder = ROOT + r"\many"
        host = self.wine.host_path(folder)
        host.mkdir(parents=True, exist_ok=True)
        count = 20000
        for n in range(count):
            (host / f"{n:05}.tmp").write_bytes(b"x")
        p = self.start_program()
        f.write_list("".join(f"{folder}\\{n:05}.tmp\n" for n in range(count)))
        p.select_page(2)
        p.click("按钮2")
        # Closed soon after the first files go: on a quiet machine the whole list takes only a few seconds.
        p.wait_until(lambda: len(f.names(folder)) < count * 0.97, timeout=120, interval=0.005,
                     what="the first files gone")
        # Counted from here, just before the close is posted: counting inside Wine takes longer than the
        # whole clean-up on a quiet machine.
        before = len(f.names(folder))
        self.assertEqual(p.close(), 0)
        after = len(f.names(folder))
        if after == 0:
            # The whole run ended before the close was posted and handled: the bound below is not shown.
            self.skipTest("the clean-up ran to its end before the close was handled")
        # What went after the count is the file at hand and those the worker deleted while the close was
        # posted and waited for the user-interface thread to be scheduled (tens of milliseconds on a loaded machine, at thousands of files a second). Before the
        # close stopped the workers at once, thousands went.
        self.assertLessEqual(before - after, 250, f"{before - after} files deleted after the close")

    def test_gbk_list(self):
        self.files.make(ROOT + r"\临时\旧.tmp")
        self.files.make(ROOT + r"\临时\留.txt")
        p = self.start_program()
        self.files.write_list(ROOT + r"\临时\*.tmp" + "\t说明\n", encoding="gbk")
        self.assertEqual(run_cleanup(self, p), [[ROOT + r"\临时\*.tmp", "全部清除"]])
        self.assertEqual(self.files.names(ROOT + r"\临时"), ["留.txt"])
        self.assertEqual(p.close(), 0)

    def test_missing_list_is_reported_by_name(self):
        self.files.make(ROOT + r"\kept\a.tmp")
        p = self.start_program()
        self.wine.host_path(LIST).unlink(missing_ok=True)
        p.select_page(2)
        p.click("按钮2")
        box = p.message_box()
        self.assertEqual(box.text, "找不到清理列表文件：" + LIST)
        self.assertEqual(box.title, "错误：")
        box.press()
        self.assertEqual(p.report("高级表格1").rows, [])
        self.assertTrue(self.files.exists(ROOT + r"\kept\a.tmp"))
        self.assertEqual(p.close(), 0)


def size_text(n):
    """The program's size text: bytes below 1 KB, then one decimal at most of KB, MB, GB."""
    if n < 1024:
        return f"{n} B"
    value, units = n / 1024, ["KB", "MB", "GB", "TB"]
    unit = 0
    while unit + 1 < len(units) and round(value, 1) >= 1024:
        value /= 1024
        unit += 1
    text = f"{value:.1f}".removesuffix(".0")
    return f"{text} {units[unit]}"


class CleanupPreviewAndSafety(harness.TestCase):
    needs = ("xiuling.exe", "krnln.fnr")

    def setUp(self):
        super().setUp()
        self.files = Files(self.wine)

    def sized(self, path, size):
        host = self.wine.host_path(path)
        host.parent.mkdir(parents=True, exist_ok=True)
        host.write_bytes(b"x" * size)
        return path

    def env(self, name):
        return self.wine.wine("cmd", "/c", "echo", f"%{name}%")[1].strip()

    def test_preview_before_any_click(self):
        f = self.files
        self.sized(ROOT + r"\pv\a.tmp", 100)
        self.sized(ROOT + r"\pv\b.tmp", 2048)
        self.sized(ROOT + r"\pv\keep.txt", 5)
        self.sized(ROOT + r"\pv\one.bin", 3 * 1024 * 1024)
        entries = [ROOT + r"\pv\*.tmp", ROOT + r"\pv\one.bin", ROOT + r"\pv\missing.bin", ROOT + r"\nowhere\*.*"]
        f.write_list("\n".join(entries) + "\n")
        p = self.start_program()
        f.write_list("\n".join(entries) + "\n")  # in place of the shipped list the start installed
        rows = wait_preview(p)
        self.assertEqual(p.report("高级表格1").columns, ["路径", "结果", "大小"])
        self.assertEqual(rows, [[entries[0], "未处理", "2个文件，2.1 KB"],
                                [entries[1], "未处理", "1个文件，3 MB"],
                                [entries[2], "未处理", "0个文件"],
                                [entries[3], "未处理", "0个文件"]])
        self.assertEqual(p.caption(TOTAL), "可释放 3 MB（3个文件）")
        self.assertEqual(f.names(ROOT + r"\pv"), ["a.tmp", "b.tmp", "keep.txt", "one.bin"])  # nothing deleted

        rows = run_cleanup(self, p, columns=3)
        self.assertEqual(rows, [[entries[0], "全部清除", "已释放 2.1 KB"],
                                [entries[1], "清除完毕", "已释放 3 MB"],
                                [entries[2], "找不到文件", "已释放 0 B"],
                                [entries[3], "找不到文件", "已释放 0 B"]])
        self.assertEqual(p.caption(TOTAL), "共释放 " + size_text(100 + 2048 + 3 * 1024 * 1024))
        self.assertEqual(f.names(ROOT + r"\pv"), ["keep.txt"])

        # Leaving the page and coming back shows what is left to remove.
        p.select_page(1)
        rows = wait_preview(p)
        self.assertEqual([row[2] for row in rows], ["0个文件"] * 4)
        self.assertEqual(p.caption(TOTAL), "可释放 0 B（0个文件）")
        self.assertEqual(p.close(), 0)

    def test_protected_places_keep_their_files_whatever_the_list_says(self):
        f = self.files
        profile = self.env("USERPROFILE")
        system = r"C:\windows\system32\xl-probe.dll"
        # Wine links a profile's Documents to the Unix home: the file made through the link lands there.
        document = profile + r"\Documents\xl-doc-probe.tmp"
        self.addCleanup(lambda: self.wine.host_path(document).unlink(missing_ok=True))
        keep = [f.make(system), f.make(r"C:\xl-root.txt"), f.make(profile + r"\xl-top.tmp"), f.make(document),
                f.make(profile + r"\OneDrive\xl-one.tmp"), f.make(r"C:\Program Files\xl\app.tmp"),
                f.make(r"C:\windows\xl-win.tmp")]
        gone = [f.make(r"C:\windows\temp\xl-old.tmp"), f.make(profile + r"\AppData\Local\xl-cache\xl-a.tmp"),
                f.make(r"C:\windows\SoftwareDistribution\Download\xl-update.tmp")]
        f.make(ROOT + r"\real\inside.tmp")
        os.symlink(self.wine.host_path(r"C:\windows\system32"), self.wine.host_path(ROOT + r"\sys"))
        entries = [
            (system, "受保护，未清除", "受保护，未清除"),
            (r"C:\windows\system32\xl-*.dll", "受保护，未清除", "受保护，未清除"),
            (r"C:\xl-root.txt", "受保护，未清除", "受保护，未清除"),
            (r"%USERPROFILE%\Documents\xl-doc-*.tmp", "受保护，未清除", "受保护，未清除"),
            (r"C:\PROGRAM FILES\xl\*.tmp", "受保护，未清除", "受保护，未清除"),
            (r"C:\%s\xl\app.tmp" % short_name(self.wine, r"C:\Program Files"), "受保护，未清除",
             "受保护，未清除"),  # a short-name alias
            (ROOT + r"\real\..\..\windows\system32\xl-probe.dll", "受保护，未清除", "受保护，未清除"),
            (ROOT.replace("\\", "/") + "/sys/xl-probe.dll", "受保护，未清除", "受保护，未清除"),  # through a link
            (ROOT + r"\sys\xl-*.dll", "受保护，未清除", "受保护，未清除"),
            (r"C:\windows\*.tmp", "受保护，未清除", "受保护，未清除"),
            (r"C:\windows\temp\xl-*.tmp", "全部清除", "1个文件，1 B"),
            (r"C:\windows\SoftwareDistribution\Download\*.tmp", "全部清除", "1个文件，1 B"),
            # The profile's own files and its OneDrive stay, its AppData is reachable
            # (a link in the walk, as Documents is under Wine, is never entered).
            (r"%USERPROFILE%\xl-*.tmp" + "\t递归", "全部清除，2个文件受保护", "1个文件，1 B，2个文件受保护"),
        ]
        p = self.start_program()
        f.write_list("\n".join(e for e, _, _ in entries) + "\n")
        rows = wait_preview(p)
        for (entry, _, size), row in zip(entries, rows):
            if size is not None:
                self.assertEqual(row[2], size, entry)
        rows = run_cleanup(self, p)
        self.assertEqual([row[1] for row in rows], [outcome for _, outcome, _ in entries])
        for path in keep:
            self.assertTrue(f.exists(path), path)
        for path in gone:
            self.assertFalse(f.exists(path), path)
        self.assertEqual(p.close(), 0)

    def test_nested_cache_tree_loses_its_files_and_keeps_its_folders_and_links(self):
        f = self.files
        tree = ROOT + r"\cache"
        sizes = {r"\a.tmp": 10, r"\d1\b.dat": 2000, r"\d1\d2\c.bin": 300, r"\d1\d2\d3\隐藏.tmp": 40,
                 r"\空 文件夹\e": 5}
        for rel, size in sizes.items():
            self.sized(tree + rel, size)
        f.make(tree + r"\d1\ro.tmp", [READ_ONLY])
        f.folder(tree + r"\empty")
        elsewhere = [f.make(ROOT + r"\elsewhere\target.tmp"), f.make(ROOT + r"\elsewhere\deep\x.tmp")]
        os.symlink(self.wine.host_path(ROOT + r"\elsewhere"), self.wine.host_path(tree + r"\d1\link"))
        os.symlink(self.wine.host_path(ROOT + r"\elsewhere\target.tmp"),
                   self.wine.host_path(tree + r"\flink.tmp"))
        entry = tree + r"\*.*"
        p = self.start_program()
        f.write_list(entry + "\t递归\n")
        rows = wait_preview(p)
        self.assertRegex(rows[0][2], r"^(6|7)个文件，")
        rows = run_cleanup(self, p, columns=3)
        # The read-only file stays. The file link goes as a link where the system opens a link as itself; where
        # it opens what the link leads to (Wine), that lies outside the entry's folder and is kept.
        self.assertEqual(rows[0][0], entry)
        self.assertRegex(rows[0][1], r"^1个文件无法清除(，1个文件受保护)?$")
        freed = sum(sizes.values())
        self.assertEqual(rows[0][2], "已释放 " + size_text(freed))
        self.assertEqual(p.caption(TOTAL), "共释放 " + size_text(freed))
        left = sorted(str(q.relative_to(self.wine.host_path(tree))) for q in self.wine.host_path(tree).rglob("*"))
        self.assertEqual([name for name in left if name != "flink.tmp"],
                         ["d1", "d1/d2", "d1/d2/d3", "d1/link", "d1/ro.tmp", "empty", "空 文件夹"])
        for path in elsewhere:
            self.assertTrue(f.exists(path), path)
        self.assertEqual("flink.tmp" in left, rows[0][1].endswith("受保护"))
        self.assertEqual(p.close(), 0)


ICON_KEY = r"Control Panel\desktop\WindowMetrics"
ICON_VALUE = "Shell Icon Size"


class IconRepair(harness.TestCase):
    needs = ("xiuling.exe", "krnln.fnr", "setting_listener.exe")

    def start_listener(self):
        """The listener in a process of its own; it is ended with the test."""
        log = self.wine.host_path(r"C:\xltest\settings.log")
        log.parent.mkdir(parents=True, exist_ok=True)
        log.unlink(missing_ok=True)
        proc = subprocess.Popen(["wine", str(PROBES / "setting_listener.exe"), r"C:\xltest\settings.log"],
                                env=self.wine.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(self.stop_listener, proc)
        deadline = time.monotonic() + 30
        while not (log.exists() and log.read_text(encoding="utf-8").startswith("ready")):
            if time.monotonic() > deadline:
                self.fail("the listener window did not come up")
            time.sleep(0.05)
        return log

    @staticmethod
    def stop_listener(proc):
        if proc.poll() is None:
            os.killpg(proc.pid, 9)
            proc.wait()

    def test_repair_bumps_and_restores_with_two_broadcasts(self):
        log = self.start_listener()
        p = self.start_program()
        p.select_page(3)
        # A fresh prefix has no value; then a whole number; then text that is no number.
        for before, bumped, after in [(None, "33", "32"), ("48", "49", "48"), ("abc", "1", "abc")]:
            with self.subTest(before=before):
                if before is not None:
                    p.driver.call("reg_set", ICON_KEY, ICON_VALUE, before)
                else:
                    self.assertFalse(p.driver.call("reg_get", ICON_KEY, ICON_VALUE)["exists"])
                log.write_text("", encoding="utf-8")
                p.click("按钮3")
                box = p.message_box()
                self.assertEqual(box.text, "修复完毕！")
                box.press()
                self.assertEqual(p.driver.call("reg_get", ICON_KEY, ICON_VALUE).get("text"), after)
                # The listener read the value as each broadcast reached it.
                ours = [line for line in log.read_text(encoding="utf-8").splitlines()
                        if line.startswith("7074996\t")]
                self.assertEqual(ours, [f"7074996\t0\t{bumped}", f"7074996\t0\t{after}"])
        self.assertEqual(p.close(), 0)


    def test_a_number_stays_a_number(self):
        # Stored as REG_DWORD 48: bumped to 49 and put back as the same REG_DWORD, never rewritten as text.
        key = "HKCU\\" + ICON_KEY
        p = self.start_program()
        p.select_page(3)
        self.wine.wine("reg", "add", key, "/v", ICON_VALUE, "/t", "REG_DWORD", "/d", "48", "/f")
        # The other tests start from a prefix without the value.
        self.addCleanup(self.wine.wine, "reg", "delete", key, "/v", ICON_VALUE, "/f", check=False)
        p.click("按钮3")
        box = p.message_box()
        self.assertEqual(box.text, "修复完毕！")
        box.press()
        _, out, _ = self.wine.wine("reg", "query", key, "/v", ICON_VALUE)
        line = next(line.split() for line in out.splitlines() if ICON_VALUE in line)
        self.assertEqual(line[-2:], ["REG_DWORD", "0x30"])
        self.assertEqual(p.close(), 0)

if __name__ == "__main__":
    harness.main()
