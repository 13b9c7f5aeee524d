"""The information page against the old script-engine way, in the same Wine prefix and the same session; prints
both wall times and their ratio.

The program's time runs from its launch to the last item of its tree (every category asked through WMI and
added). The comparator is what the page once did: fourteen fresh script engines in one process, each running
the reference GetTrait (tests/e2e/sysinfo/get_trait.vbs) for one category; its time runs from its launch to its
end. Both are launched from the driver, which stays up inside Wine, so both include a process start under Wine
but no Wine start-up. The rounds alternate so that a slow moment of the shared machine hits both sides alike.
"""

import os
import statistics
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "e2e"))
import harness  # noqa: E402
import test_sysinfo  # noqa: E402
from _rounds import alternate, listed  # noqa: E402

ROUNDS = int(os.environ.get("XL_BENCH_ROUNDS", "5"))
FOLDER = r"C:\xltest"
PROGRAM = r"C:\xiuling\xiuling.exe"


def tree_count(program):
    """Items of the tree (TVM_GETCOUNT: one message, answered as soon as the program's thread is free); None
    while the tree cannot be reached yet."""
    try:
        return program.driver.call("tree_count", harness.ctl.树型框1)["count"]
    except harness.DriverError:
        return None


# How long the count must stay the same to count as final: longer than the slowest category takes on a loaded
# machine (the sound and video classes take seconds there), so that a pause is not taken for the end.
SETTLE = 8.0


def wait_window(program, timeout=60):
    """Waits for the main window. On a loaded machine the window may not answer for a while as it is built and
    filled (Wine then reports it as hung to other programs), which is not the end of the run: ask again."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            return program.wait_window(timeout=max(1.0, deadline - time.monotonic()))
        except harness.DriverError:
            if time.monotonic() >= deadline:
                raise
            time.sleep(0.005)


def settled_count(prefix):
    """A first run: the number of items the page adds on this prefix (the count once it stops growing)."""
    program = prefix.launch(PROGRAM)
    wait_window(program)
    last, since = None, time.monotonic()
    while time.monotonic() - since < SETTLE:
        count = tree_count(program)
        if count != last:
            last, since = count, time.monotonic()
        time.sleep(0.05)
    program.close()
    return last


def program_run(prefix, items):
    start = time.monotonic()
    program = prefix.launch(PROGRAM)
    wait_window(program)
    program.wait_until(lambda: tree_count(program) == items, timeout=60, what=f"{items} tree items",
                       interval=0.005)
    elapsed = time.monotonic() - start
    program.close()
    return elapsed


def script_run(prefix):
    driver = prefix.driver
    keys = " ".join(test_sysinfo.KEYS)
    start = time.monotonic()
    driver.call("launch", FOLDER + r"\xl_script_trait.exe", f"{FOLDER}\\get_trait.vbs {keys}")
    reply = driver.call("wait_exit", 120000, timeout=130)
    elapsed = time.monotonic() - start
    if not reply["exited"] or reply["code"] != 0:
        raise SystemExit(f"the script-engine run did not end well: {reply}")
    return elapsed


def main():
    reason = harness.missing("xiuling.exe", "krnln.fnr", "xl_script_trait.exe", "get_trait.vbs")
    if reason:
        print(f"sysinfo: skipped ({reason})")
        return 0

    sess = harness.session()
    prefix = sess.new_prefix("bench-sysinfo")
    try:
        prefix.install()
        prefix.install(FOLDER, {"xl_script_trait.exe": harness.built_file("xl_script_trait.exe"),
                                "get_trait.vbs": harness.built_file("get_trait.vbs")})
        items = settled_count(prefix)  # also the warm-up of both sides' first WMI use in this prefix
        script_run(prefix)
        program, script = alternate(ROUNDS, lambda: program_run(prefix, items), lambda: script_run(prefix))
    finally:
        sess.stop()

    p, s = statistics.median(program), statistics.median(script)
    print(f"system information: program, launch to the tree's last item ({items} items, 14 WMI queries) {p:.2f} s "
          f"vs 14 fresh script engines running the reference GetTrait {s:.2f} s (medians of {ROUNDS}; program "
          f"{listed(program)}; script {listed(script)}), ratio: {p / s:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
