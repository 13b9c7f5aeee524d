"""The clean-up of one pattern over 20,000 files in one folder, against `cmd /c del /q /a` of the same pattern, in
the same Wine prefix and the same session; prints both wall times and their ratio.

The program's time runs from the click on "开始清理" to the progress bar at 100 (the list holds that one
pattern); cmd's from its start to its end. Both are measured from the driver, which stays up inside Wine, so no
Wine start-up is counted; cmd's own start-up (a few tens of milliseconds) is counted on its side, as the
program's list loading is on the other. The folder is filled again before every measured run, and the rounds
alternate so that a slow moment of the shared machine hits both sides alike.
"""

import os
import statistics
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "e2e"))
import harness  # noqa: E402
from _rounds import listed  # noqa: E402

ROUNDS = int(os.environ.get("XL_BENCH_ROUNDS", "3"))
FILES = int(os.environ.get("XL_BENCH_CLEANUP_FILES", "20000"))
FOLDER = r"C:\xlbench\many"
PATTERN = FOLDER + r"\*.tmp"
KEPT = ["keep.log", "keep.txt"]
CMD = r"C:\windows\system32\cmd.exe"


def fill(prefix):
    host = prefix.host_path(FOLDER)
    host.mkdir(parents=True, exist_ok=True)
    for name in os.listdir(host):
        os.remove(host / name)
    for i in range(FILES):
        (host / f"file{i:05d}.tmp").write_bytes(b"x")
    for name in KEPT:
        (host / name).write_bytes(b"x")


def write_list(prefix):
    prefix.host_path(r"C:\xiuling\filelist.edb").write_bytes((PATTERN + "\r\n").encode("utf-8"))


def check_left(prefix, what):
    left = sorted(os.listdir(prefix.host_path(FOLDER)))
    if left != KEPT:
        raise SystemExit(f"{what} left {len(left)} files in the folder: {left[:5]}")


def program_run(prefix):
    fill(prefix)
    p = prefix.start_program()
    write_list(prefix)  # in place of the list the build ships
    p.select_page(2)

    def done():
        try:
            return p.driver.call("progress", harness.ctl.进度条1, timeout=1210)["position"] == 100
        except harness.DriverError:  # the window stopped answering for a while: it is still busy
            return False

    # A read of the bar waits for the busy window to answer (up to 20 minutes) instead of polling it: a poll
    # would be work for the same wineserver that carries the program's deletes, and cmd has none.
    p.driver.call("timeouts", 5000, 1200000, timeout=10)
    start = time.monotonic()
    p.click("按钮2")
    p.wait_until(done, timeout=1200, what="the progress bar at 100", interval=0.01)
    elapsed = time.monotonic() - start
    p.driver.call("timeouts", 5000, 5000, timeout=10)
    rows = p.report("高级表格1").rows
    p.close()
    if [row[:2] for row in rows] != [[PATTERN, "全部清除"]]:
        raise SystemExit(f"the program's grid reads {rows}")
    check_left(prefix, "the program")
    return elapsed


def cmd_run(prefix):
    fill(prefix)
    driver = prefix.driver
    start = time.monotonic()
    driver.call("launch", CMD, "/c del /q /a " + PATTERN)
    reply = driver.call("wait_exit", 1200000, timeout=1210)
    elapsed = time.monotonic() - start
    if not reply["exited"]:
        raise SystemExit("cmd did not end")
    check_left(prefix, "cmd")
    return elapsed


def main():
    reason = harness.missing("xiuling.exe", "krnln.fnr")
    if reason:
        print(f"cleanup: skipped ({reason})")
        return 0

    sess = harness.session()
    prefix = sess.new_prefix("bench-cleanup")
    try:
        program, cmd = [], []
        for _ in range(ROUNDS):
            program.append(program_run(prefix))
            cmd.append(cmd_run(prefix))
    finally:
        sess.stop()

    p, c = statistics.median(program), statistics.median(cmd)
    print(f"cleanup of one pattern over {FILES} files: program {p:.2f} s (click to progress 100) vs "
          f"cmd /c del /q /a {c:.2f} s (median of {ROUNDS}; program {listed(program)}; "
          f"cmd {listed(cmd)}), ratio: {p / c:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
