"""One complete service optimisation run in the program against a batch file that runs the same 130 sc command
lines through cmd, in the same Wine prefix, in the same session; prints both wall times and their ratio.

The program's time runs from the click on "开始优化" to its final message box; the batch's from starting cmd to
its end. Both are measured from the driver, which stays up inside Wine, so no Wine start-up is counted. Before
every measured run the services go back to the same state (what the run stops is running, what it starts is
stopped), and the rounds alternate so that a slow moment of the shared machine hits both sides alike.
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

ROUNDS = int(os.environ.get("XL_BENCH_ROUNDS", "3"))
BATCH = r"C:\xltest\services.bat"
CMD = r"C:\windows\system32\cmd.exe"


def check_log(services, what):
    commands = [command for command, _ in services.sc_log(clear=True)]
    wanted = [command for _, command in service_run.expected_steps()]
    if commands != wanted:
        raise SystemExit(f"{what} did not run the 130 command lines in order ({len(commands)} seen)")


def program_run(prefix, services):
    services.reset()
    services.sc_log(clear=True)
    p = prefix.start_program()
    p.select_page(1)
    start = time.monotonic()
    p.click("按钮1")
    box = p.message_box(timeout=600)
    elapsed = time.monotonic() - start
    box.press()
    p.close()
    check_log(services, "the program")
    return elapsed


def batch_run(prefix, services):
    services.reset()
    services.sc_log(clear=True)
    driver = prefix.driver
    start = time.monotonic()
    driver.call("launch", CMD, "/c " + BATCH)
    reply = driver.call("wait_exit", 600000, timeout=610)
    elapsed = time.monotonic() - start
    if not reply["exited"]:
        raise SystemExit("the batch file did not end")
    check_log(services, "the batch file")
    return elapsed


def main():
    reason = harness.tool_missing() or service_prefix.missing_binaries()
    if reason is None:
        try:
            harness.built_file("xiuling.exe")
            harness.built_file("krnln.fnr")
        except FileNotFoundError as e:
            reason = str(e)
    if reason:
        print(f"services: skipped ({reason})")
        return 0

    sess = harness.session()
    prefix = sess.new_prefix("bench-services")
    try:
        services = service_prefix.ServicePrefix(prefix)
        lines = ["@echo off"] + [command for _, command in service_run.expected_steps()]
        prefix.host_path(BATCH).write_bytes(("\r\n".join(lines) + "\r\n").encode("ascii"))

        program, batch = [], []
        for _ in range(ROUNDS):
            program.append(program_run(prefix, services))
            batch.append(batch_run(prefix, services))
    finally:
        sess.stop()

    p, b = statistics.median(program), statistics.median(batch)
    print(f"services: program run (click to final message, 130 sc commands): {p:.2f} s "
          f"(median of {ROUNDS}: {', '.join(f'{t:.2f}' for t in program)})")
    print(f"services: batch file through cmd (same 130 command lines):       {b:.2f} s "
          f"(median of {ROUNDS}: {', '.join(f'{t:.2f}' for t in batch)})")
    print(f"ratio: {p / b:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
