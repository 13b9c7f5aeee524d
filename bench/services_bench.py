"""One complete service optimisation run in the program against a batch file that runs the same 130 sc command
lines through cmd, in the same Wine prefix, in the same session; prints both wall times and their ratio, and
the wall time of the program's restore that follows each of its runs, and the restore's time over the
optimisation's (medians; the restore is to take at most twice as long).

The program's time runs from the click on "开始优化" to its final message box (it records the 79 services'
states first, from no record, and then makes its 130 changes through the service manager); the batch's from
starting cmd to its end (the stand-in sc.exe in the system folder carries out its lines, since Wine's own sc
cannot change a start type). The restore's time runs from the click on "恢复优化前设置" to its message box. All
are measured through the driver, which stays up inside Wine, so no Wine start-up is counted. Before every
measured run the services go back to the same state (what the run stops is running, what it starts is
stopped) and are given a moment to settle, and the rounds alternate so that a slow moment of the shared
machine hits both sides alike. The figures are medians over the rounds.
"""

import os
import statistics
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "e2e"))
sys.path.insert(0, str(REPO / "tests" / "e2e" / "services"))
import harness  # noqa: E402
import service_prefix  # noqa: E402
import service_run  # noqa: E402
from _rounds import alternate, listed  # noqa: E402

ROUNDS = int(os.environ.get("XL_BENCH_ROUNDS", "5"))
SETTLE = 2.0  # seconds for the services just started or stopped (and a fresh program's start-up) to go quiet
BATCH = r"C:\xltest\services.bat"
RECORD = r"C:\ProgramData\Xiuling\services.txt"
CMD = r"C:\windows\system32\cmd.exe"
STEPS = len(service_run.expected_steps())


def check_log(services, what, failure=SystemExit):
    """Checks that the 130 command lines ran in order; the mean time from one sc's end to the next one's start
    (what starting a command costs, apart from sc's own work)."""
    log = services.sc_log(clear=True, times=True)
    wanted = [command for _, command in service_run.expected_steps()]
    if [entry[0] for entry in log] != wanted:
        raise failure(f"{what} did not run the 130 command lines in order ({len(log)} seen)")
    gaps = [log[i + 1][2] - log[i][3] for i in range(len(log) - 1)]
    return statistics.mean(gaps)


def program_run(prefix, services):
    services.reset()
    services.sc_log(clear=True)
    prefix.host_path(RECORD).unlink(missing_ok=True)  # every round records the services from scratch
    p = prefix.start_program()
    p.select_page(1)
    time.sleep(SETTLE)
    start = time.monotonic()
    p.click("按钮1")
    box = p.message_box(timeout=600)
    elapsed = time.monotonic() - start
    box.press()
    rows = p.list_lines()
    if len(rows) != STEPS or not box.text.startswith("清理完毕"):
        raise SystemExit(f"the program's run ended with {len(rows)} rows and the message {box.text!r}")
    if services.sc_log():
        raise SystemExit("the program started sc")

    time.sleep(SETTLE)
    start = time.monotonic()
    p.click("按钮_恢复")
    box = p.message_box(timeout=600)
    restore = time.monotonic() - start
    box.press()
    if not box.text.startswith("恢复完毕") or "未能恢复" in box.text:
        raise SystemExit(f"the restore ended with the message {box.text!r}")
    p.close()
    return elapsed, restore


def batch_run(prefix, services, tries=2):
    """One measured run of the batch file. Now and then a line of the stand-in's log goes missing under a
    loaded Wine (the command ran, its line was not written); such a run is run again, once."""
    try:
        return batch_once(prefix, services)
    except BatchLogIncomplete as e:
        if tries <= 1:
            raise SystemExit(str(e))
        print(f"services: {e}; that batch run is run again", file=sys.stderr)
        return batch_run(prefix, services, tries - 1)


class BatchLogIncomplete(Exception):
    pass


def batch_once(prefix, services):
    services.reset()
    services.sc_log(clear=True)
    driver = prefix.driver
    time.sleep(SETTLE)
    start = time.monotonic()
    driver.call("launch", CMD, "/c " + BATCH)
    reply = driver.call("wait_exit", 600000, timeout=610)
    elapsed = time.monotonic() - start
    if not reply["exited"]:
        raise SystemExit("the batch file did not end")
    return elapsed, check_log(services, "the batch file", BatchLogIncomplete)


def main():
    reason = harness.missing("xiuling.exe", "krnln.fnr") or service_prefix.missing_binaries()
    if reason:
        print(f"services: skipped ({reason})")
        return 0

    sess = harness.session()
    prefix = sess.new_prefix("bench-services")
    try:
        services = service_prefix.ServicePrefix(prefix)
        lines = ["@echo off"] + [command for _, command in service_run.expected_steps()]
        prefix.host_path(BATCH).write_bytes(("\r\n".join(lines) + "\r\n").encode("ascii"))

        program, batch = alternate(ROUNDS, lambda: program_run(prefix, services),
                                   lambda: batch_run(prefix, services))
    finally:
        sess.stop()

    p, b = (statistics.median(t for t, _ in runs) for runs in (program, batch))
    r = statistics.median(t for _, t in program)
    bg = statistics.median(g for _, g in batch) * 1000
    print(f"service optimisation (130 actions): xiuling.exe {p:.3f} s vs the 130 sc lines in a batch file "
          f"through cmd {b:.2f} s (median of {ROUNDS}; program {listed((t for t, _ in program), 3)}; "
          f"batch {listed(t for t, _ in batch)}, {bg:.0f} ms between its commands); restore "
          f"{r:.3f} s ({listed((t for _, t in program), 3)}), restore/optimisation {r / p:.2f}, "
          f"ratio: {p / b:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
