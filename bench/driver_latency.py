"""The end-to-end driver: one command to the running driver (read a caption) against one fresh `wine` start of
a console program, which is what each command would cost without a driver that stays up."""

import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import harness  # noqa: E402

COMMANDS = 200
STARTS = 5


def main():
    prefix = harness.session().new_prefix("bench-driver")
    try:
        prefix.install(r"C:\fixture", {"xlfixture.exe": harness.E2E_BIN / "xlfixture.exe"})
        program = prefix.launch(r"C:\fixture\xlfixture.exe")
        program.wait_window("驱动测试窗口")
        started = time.monotonic()
        for _ in range(COMMANDS):
            program.caption(0x104)
        per_command = (time.monotonic() - started) / COMMANDS
        program.close()
        starts = []
        for _ in range(STARTS):
            started = time.monotonic()
            prefix.wine("cmd", "/c", "exit", timeout=60)
            starts.append(time.monotonic() - started)
        per_start = statistics.median(starts)
    finally:
        harness.session().stop()
    print(f"driver command: {per_command * 1000:.1f} ms per caption read (mean of {COMMANDS}) vs "
          f"wine start {per_start * 1000:.0f} ms (median of {STARTS}), ratio: {per_command / per_start:.3g}")


if __name__ == "__main__":
    main()
