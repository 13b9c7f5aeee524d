"""A 200 MB patch download under Wine from a local HTTP server: the program's own download routine (on a worker
thread, with the real main window's status label updated as the program updates it) against a bare WinINet
loop with the same reads into a file, in the same prefix and the same session, rounds alternating. curl's
figure on the same server is printed for reference. ratio = the program's throughput / the bare loop's, each the
fastest of its rounds (the medians' ratio is printed too).

A third side runs the same routine with its progress text written after every chunk instead of at most every
100 ms: what the routine's pacing of the label still saves, printed as "every chunk" in the same line.
"""

import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "e2e"))
sys.path.insert(0, str(REPO / "tests" / "e2e" / "patch_install"))
import harness  # noqa: E402
from patch_server import PatchServer  # noqa: E402
from _rounds import listed  # noqa: E402

SIZE = int(os.environ.get("XL_BENCH_DOWNLOAD_MB", "200")) * 1024 * 1024
ROUNDS = int(os.environ.get("XL_BENCH_ROUNDS", "5"))
EXE = r"C:\xlbench\xl_download_bench.exe"
TARGET = r"C:\xlbench\big.bin"
MB = 1024 * 1024


def run(prefix, mode, url):
    status, out, err = prefix.wine(EXE, mode, url, TARGET, timeout=600, check=False)
    fields = out.split()
    if status != 0 or len(fields) != 3 or fields[0] != mode:
        raise SystemExit(f"download bench {mode}: exit {status}, output {out!r} {err.strip()[-500:]!r}")
    size, seconds = int(fields[1]), float(fields[2])
    if size != SIZE:
        raise SystemExit(f"download bench {mode}: {size} bytes written, {SIZE} served")
    prefix.host_path(TARGET).unlink(missing_ok=True)
    return size / MB / seconds


def curl(url):
    start = time.monotonic()
    done = subprocess.run(["curl", "-s", "-o", os.devnull, "-w", "%{size_download}", url], capture_output=True,
                          text=True, timeout=600, stdin=subprocess.DEVNULL)
    seconds = time.monotonic() - start
    if done.returncode != 0 or int(float(done.stdout or 0)) != SIZE:
        raise SystemExit(f"curl failed: {done.returncode} {done.stdout!r}")
    return SIZE / MB / seconds


def main():
    reason = harness.tool_missing()
    bench_exe = harness.BUILD / "bench" / "xl_download_bench.exe"
    if reason is None and not bench_exe.exists():
        reason = f"{bench_exe} is not built"
    if reason:
        print(f"download: skipped ({reason})")
        return 0

    data = (bytes(range(256)) * (MB // 256)) * (SIZE // MB)
    server = PatchServer(lifetime=1800)
    url = server.file("/big.bin", data)
    sess = harness.session()
    prefix = sess.new_prefix("bench-download")
    try:
        prefix.install(r"C:\xlbench", {"xl_download_bench.exe": bench_exe})
        program, every, bare, curls = [], [], [], []
        for _ in range(ROUNDS):
            program.append(run(prefix, "program", url))
            every.append(run(prefix, "every-chunk", url))
            bare.append(run(prefix, "bare", url))
            curls.append(curl(url))
    finally:
        server.stop()
        sess.stop()

    # Medians: one disturbed round on a shared machine moves a best-of figure far more than a median.
    p, b, c = statistics.median(program), statistics.median(bare), statistics.median(curls)
    e = statistics.median(every)
    print(f"download of {SIZE // MB} MB (16384-byte reads): program's download routine {p:.1f} MB/s vs bare WinINet "
          f"loop {b:.1f} MB/s (medians of {ROUNDS}; program {listed(program, 1)}; bare {listed(bare, 1)}; the routine with "
          f"its label written after every chunk {e:.1f} MB/s ({listed(every, 1)}); curl on the same server "
          f"{c:.1f} MB/s), ratio: {p / b:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
