"""The clean-up against cmd in the same Wine prefix and session, three ways; each prints one line with both wall
times and their ratio:

1. a nested entry ("*.*" with "递归") over 20,000 files in 200 folders against `cmd /c del /s /q` of the same tree;
2. the preview of that tree (the page shown until its total appears) against `cmd /c dir /s` of it;
3. a list of 10,000 plain entries, half of them present, against one batch file of the same 10,000 `del` lines.

The program's clean-up time runs from the click on "开始清理" to the run's end (the button enabled again and the
total freed shown); cmd's from its start to its end. Both are measured from the driver, which stays up inside
Wine, so no Wine start-up is counted; cmd's own start-up is counted on its side, as the program's list loading
is on the other. The files are made again before every measured run, and the rounds alternate which side goes
first so that a slow moment of the shared machine hits both alike.
"""

import os
import shutil
import statistics
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "e2e"))
import harness  # noqa: E402
from _rounds import alternate, listed  # noqa: E402

ROUNDS = int(os.environ.get("XL_BENCH_ROUNDS", "3"))
FOLDERS = int(os.environ.get("XL_BENCH_CLEANUP_FOLDERS", "200"))
PER_FOLDER = int(os.environ.get("XL_BENCH_CLEANUP_PER_FOLDER", "100"))
PLAIN = int(os.environ.get("XL_BENCH_CLEANUP_PLAIN", "10000"))
TREE = r"C:\xlbench\tree"
PLAIN_FOLDER = r"C:\xlbench\plain"
BATCH = r"C:\xlbench\del.cmd"
CMD = r"C:\windows\system32\cmd.exe"
TOTAL = "标签_清理合计"


def fill_tree(prefix):
    root = prefix.host_path(TREE)
    shutil.rmtree(root, ignore_errors=True)
    for d in range(FOLDERS):
        # Four levels deep at most: the walk goes down as well as across.
        folder = root / f"d{d % 10}" / f"e{d // 10 % 5}" / f"f{d // 50}"
        folder = folder / f"g{d}"
        folder.mkdir(parents=True, exist_ok=True)
        for i in range(PER_FOLDER):
            (folder / f"file{i:03d}.tmp").write_bytes(b"x")


def tree_files(prefix):
    return sum(len(files) for _, _, files in os.walk(prefix.host_path(TREE)))


def plain_paths():
    return [PLAIN_FOLDER + f"\\f{i:05d}.tmp" for i in range(PLAIN)]


def fill_plain(prefix):
    folder = prefix.host_path(PLAIN_FOLDER)
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for i in range(0, PLAIN, 2):  # half of the listed files are there
        (folder / f"f{i:05d}.tmp").write_bytes(b"x")


def size_text(n):
    """The program's size text (app/text_rules.h): bytes below 1 KB, then one decimal at most."""
    if n < 1024:
        return f"{n} B"
    value, units, unit = n / 1024, ["KB", "MB", "GB", "TB"], 0
    while unit + 1 < len(units) and round(value, 1) >= 1024:
        value /= 1024
        unit += 1
    return f"{value:.1f}".removesuffix(".0") + " " + units[unit]


def write_list(prefix, lines):
    prefix.host_path(r"C:\xiuling\filelist.edb").write_bytes(("\r\n".join(lines) + "\r\n").encode("utf-8"))


def wait_preview(p):
    p.wait_until(lambda: p.caption(TOTAL).startswith("可释放 "), timeout=1200, what="the preview's total",
                 interval=0.05)


def timed_cleanup(p):
    before = p.caption(TOTAL)
    start = time.monotonic()
    p.click("按钮2")
    p.wait_until(lambda: p.caption(TOTAL) != before, timeout=60, what="the clean-up to start", interval=0.01)
    p.wait_until(lambda: p.enabled("按钮2") and p.caption(TOTAL).startswith("共释放 "), timeout=1200,
                 what="the clean-up's end", interval=0.05)
    return time.monotonic() - start


def run_cmd(prefix, arguments):
    driver = prefix.driver
    start = time.monotonic()
    driver.call("launch", CMD, arguments)
    reply = driver.call("wait_exit", 1200000, timeout=1210)
    elapsed = time.monotonic() - start
    if not reply["exited"]:
        raise SystemExit(f"cmd {arguments} did not end")
    return elapsed


class Tree:
    """Benchmarks 1 and 2: one program run gives the preview's time and the clean-up's."""

    def __init__(self, prefix):
        self.prefix = prefix
        self.previews, self.cleanups = [], []

    def program(self):
        fill_tree(self.prefix)
        p = self.prefix.start_program()
        write_list(self.prefix, [TREE + "\\*.*\t递归"])
        start = time.monotonic()
        p.select_page(2)
        wait_preview(p)
        self.previews.append(time.monotonic() - start)
        expected = f"{FOLDERS * PER_FOLDER}个文件，"
        if not p.report("高级表格1").rows[0][2].startswith(expected):
            raise SystemExit(f"the preview reads {p.report('高级表格1').rows}")
        self.cleanups.append(timed_cleanup(p))
        rows = p.report("高级表格1").rows
        p.close()
        if [row[1] for row in rows] != ["全部清除"] or tree_files(self.prefix) != 0:
            raise SystemExit(f"the program's grid reads {rows}, {tree_files(self.prefix)} files left")

    def cmd_dir(self):
        fill_tree(self.prefix)
        return run_cmd(self.prefix, f"/c dir /s /a {TREE} > NUL")

    def cmd_del(self):
        fill_tree(self.prefix)
        elapsed = run_cmd(self.prefix, f"/c del /s /q /a {TREE}\\*.*")
        if tree_files(self.prefix) != 0:
            raise SystemExit(f"cmd left {tree_files(self.prefix)} files")
        return elapsed


def plain_program(prefix):
    fill_plain(prefix)
    p = prefix.start_program()
    write_list(prefix, plain_paths())
    p.select_page(2)
    wait_preview(p)
    elapsed = timed_cleanup(p)
    # Reading 10,000 rows back across processes takes longer than the run: the total and the disk tell.
    total = p.caption(TOTAL)
    p.close()
    if total != "共释放 " + size_text(PLAIN // 2) or os.listdir(prefix.host_path(PLAIN_FOLDER)):
        raise SystemExit(f"the program did not delete exactly the listed files ({total})")
    return elapsed


def plain_cmd(prefix):
    fill_plain(prefix)
    prefix.host_path(BATCH).write_bytes(
        ("@echo off\r\n" + "".join(f'del /q "{path}" 2>NUL\r\n' for path in plain_paths())).encode("utf-8"))
    elapsed = run_cmd(prefix, "/c " + BATCH)
    if os.listdir(prefix.host_path(PLAIN_FOLDER)):
        raise SystemExit("cmd left files")
    return elapsed


def line(what, program, cmd, comparator):
    p, c = statistics.median(program), statistics.median(cmd)
    print(f"{what}: program {p:.2f} s vs {comparator} {c:.2f} s (median of {len(program)}; program "
          f"{listed(program)}; cmd {listed(cmd)}), ratio: {p / c:.3f}")


def main():
    reason = harness.missing("xiuling.exe", "krnln.fnr")
    if reason:
        print(f"cleanup: skipped ({reason})")
        return 0

    sess = harness.session()
    prefix = sess.new_prefix("bench-cleanup")
    try:
        files = FOLDERS * PER_FOLDER
        tree = Tree(prefix)
        _, dels = alternate(ROUNDS, tree.program, tree.cmd_del)
        dirs = [tree.cmd_dir() for _ in range(ROUNDS)]
        line(f"cleanup of a nested entry over {files} files in {FOLDERS} folders", tree.cleanups, dels,
             "cmd /c del /s /q")
        line(f"cleanup preview of the same {files} files", tree.previews, dirs, "cmd /c dir /s")
        plain, batch = alternate(ROUNDS, lambda: plain_program(prefix), lambda: plain_cmd(prefix))
        line(f"cleanup of {PLAIN} plain entries, half present", plain, batch, "one batch file of cmd del")
    finally:
        sess.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
