"""Start-up: from starting xiuling.exe to its main window shown (the window's creation routine included),
against the smallest window program, in the same warm Wine prefix. Median of several runs each."""

import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import harness  # noqa: E402

RUNS = 5


def time_to_window(prefix, exe, title):
    started = time.monotonic()
    program = prefix.launch(exe)
    program.wait_window(title, timeout=60)
    elapsed = time.monotonic() - started
    if program.close(timeout=30) != 0:
        raise RuntimeError(f"{exe} did not end with exit code 0")
    return elapsed


def main():
    prefix = harness.session().new_prefix("bench-startup")
    try:
        prefix.install()
        prefix.install(r"C:\trivial", {"trivial.exe": harness.BUILD / "bench" / "xl_trivial_window.exe"})
        time_to_window(prefix, r"C:\trivial\trivial.exe", "trivial")  # warms the prefix's first start
        program, trivial = [], []
        for _ in range(RUNS):  # interleaved, so machine load falls on both alike
            program.append(time_to_window(prefix, r"C:\xiuling\xiuling.exe", harness.MAIN_TITLE))
            trivial.append(time_to_window(prefix, r"C:\trivial\trivial.exe", "trivial"))
    finally:
        harness.session().stop()
    p, t = statistics.median(program), statistics.median(trivial)
    print(f"startup to window: xiuling.exe {p * 1000:.0f} ms vs trivial window {t * 1000:.0f} ms "
          f"(median of {RUNS}), ratio: {p / t:.2f}")


if __name__ == "__main__":
    main()
