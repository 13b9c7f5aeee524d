"""The console companion's information verb against the window program, in the same Wine prefix and session;
prints both wall times and their ratio.

The console's time runs from its launch to its exit: `xiuling-cli.exe info --json`, fourteen WMI queries, the
tree in its model and the JSON written. The window's time runs from its launch to the last item of its tree,
as bench/sysinfo_bench.py measures it. Both are launched from the driver, which stays up inside Wine, so both
include a process start under Wine but no Wine start-up. The rounds alternate so that a slow moment of the
shared machine hits both sides alike.
"""

import os
import statistics
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "e2e"))
sys.path.insert(0, str(REPO / "bench"))
import harness  # noqa: E402
import sysinfo_bench  # noqa: E402
from _rounds import alternate, listed  # noqa: E402

ROUNDS = int(os.environ.get("XL_BENCH_ROUNDS", "5"))
CLI = r"C:\xiuling\xiuling-cli.exe"


def cli_run(prefix):
    driver = prefix.driver
    start = time.monotonic()
    driver.call("launch", CLI, "info --json")
    reply = driver.call("wait_exit", 120000, timeout=130)
    elapsed = time.monotonic() - start
    if not reply["exited"] or reply["code"] != 0:
        raise SystemExit(f"xiuling-cli.exe info --json did not end well: {reply}")
    return elapsed


def main():
    reason = harness.missing("xiuling.exe", "krnln.fnr", "xiuling-cli.exe")
    if reason:
        print(f"cli: skipped ({reason})")
        return 0

    sess = harness.session()
    prefix = sess.new_prefix("bench-cli")
    try:
        prefix.install()
        prefix.install(r"C:\xiuling", {"xiuling-cli.exe": harness.built_file("xiuling-cli.exe")})
        items = sysinfo_bench.settled_count(prefix)  # also the warm-up of both sides' first WMI use here
        cli_run(prefix)
        cli, window = alternate(ROUNDS, lambda: cli_run(prefix),
                                lambda: sysinfo_bench.program_run(prefix, items))
    finally:
        sess.stop()

    c, w = statistics.median(cli), statistics.median(window)
    print(f"console info: xiuling-cli.exe info --json, launch to exit {c:.2f} s vs the window program, launch to "
          f"the tree's last item ({items} items) {w:.2f} s (medians of {ROUNDS}; console {listed(cli)}; window "
          f"{listed(window)}), ratio: {c / w:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
