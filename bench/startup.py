"""Start-up: from starting xiuling.exe to its main window shown, against the smallest window program, in the same
warm Wine prefix. Median of several runs each.

A second line breaks the program's start down by the steps of its own trace (XL_TRACE): milliseconds from the
process's creation to each step, medians of the same runs (docs/performance.md says what each step is)."""

import os
import re
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import harness  # noqa: E402

RUNS = 5
TRACE = r"C:\xiuling\trace.txt"
# The steps of the breakdown, in their order; the last is when the window is there and painted.
STEPS = ["launcher: started", "launcher: host library loaded", "host: services made", "window: common controls",
         "window: class registered (icons loaded)", "window: main window made", "window: fonts",
         "window: first page's controls made",
         "window: shown and painted", "window: other pages' controls made", "window: page background"]


def trace_steps(prefix):
    """{step: ms since the process was created} of the trace of the last run (emptied before each)."""
    path = prefix.host_path(TRACE)
    steps = {}
    if path.exists():
        for line in path.read_text(errors="replace").splitlines():
            m = re.match(r"\s*([\d.]+) ms .*  thread\s+\d+\s+(.*)$", line)
            if m and m.group(2) not in steps:
                steps[m.group(2)] = float(m.group(1))
        path.unlink()
    return steps


def time_to_window(prefix, exe, title):
    started = time.monotonic()
    program = prefix.launch(exe)
    program.wait_window(title, timeout=60)
    elapsed = time.monotonic() - started
    if program.close(timeout=30) != 0:
        raise RuntimeError(f"{exe} did not end with exit code 0")
    return elapsed


def main():
    os.environ["XL_TRACE"] = TRACE  # read by the program the driver starts; the trivial window ignores it
    prefix = harness.session().new_prefix("bench-startup")
    try:
        prefix.install()
        prefix.install(r"C:\trivial", {"trivial.exe": harness.BUILD / "bench" / "xl_trivial_window.exe"})
        time_to_window(prefix, r"C:\trivial\trivial.exe", "trivial")  # warms the prefix's first start
        program, trivial, traces = [], [], []
        for _ in range(RUNS):  # interleaved, so machine load falls on both alike
            program.append(time_to_window(prefix, r"C:\xiuling\xiuling.exe", harness.MAIN_TITLE))
            traces.append(trace_steps(prefix))
            trivial.append(time_to_window(prefix, r"C:\trivial\trivial.exe", "trivial"))
    finally:
        harness.session().stop()
    p, t = statistics.median(program), statistics.median(trivial)
    print(f"startup to window: xiuling.exe {p * 1000:.0f} ms vs trivial window {t * 1000:.0f} ms "
          f"(median of {RUNS}), ratio: {p / t:.2f}")
    steps = [(step, statistics.median(t[step] for t in traces)) for step in STEPS if all(step in t for t in traces)]
    print("startup breakdown, ms since the process was created (medians): "
          + ", ".join(f"{step} {ms:.0f}" for step, ms in steps))


if __name__ == "__main__":
    main()
