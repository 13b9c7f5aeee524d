"""Memory: the program's private bytes once the information tree is complete, beside a trivial window's and
beside a window that makes the same fourteen WMI queries and nothing else; the same for `xiuling-cli.exe info`
beside a trivial console program and a console program making the same queries.

Private bytes are what Windows counts for a process (PrivateUsage of PROCESS_MEMORY_COUNTERS_EX). Wine answers
that figure only to the process itself, so each side reports its own: the program and the console program in
their start-up trace (XL_TRACE), on the line of the last step of the tree (the creation routine's end, the last
answer taken), the comparators (bench/memory_probe.cpp) into a file. Wine 8 fills it in PagefileUsage, which
Windows fills with the same commit charge; under Wine it is the process's anonymous resident memory.

WMI runs in the caller's process under Wine and, for the sound and video classes, loads the graphics stack there
(Mesa with LLVM): the WMI comparators pay exactly that, so the program's own share is the program minus them.
The graphics libraries' own pages are also read from /proc/<pid>/smaps of the Wine process, to show their size.
Medians of XL_BENCH_ROUNDS rounds (3 by default), the order of the sides alternating.
"""

import os
import re
import statistics
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "e2e"))
sys.path.insert(0, str(REPO / "bench"))
import harness  # noqa: E402
import sysinfo_bench  # noqa: E402

ROUNDS = int(os.environ.get("XL_BENCH_ROUNDS", "3"))
FOLDER = r"C:\xlmem"
PROBE = FOLDER + r"\xl_memory_probe.exe"
TRACE = FOLDER + r"\trace.txt"
REPORT = FOLDER + r"\report.txt"
CLI = r"C:\xiuling\xiuling-cli.exe"
MB = 1024 * 1024
IDLE = 1.0  # seconds the window is left alone once its tree is complete, before its graphics pages are read
# Mappings of the graphics stack that Wine's WMI loads for the sound and video classes.
GRAPHICS = re.compile(r"libLLVM|_dri\.so|libgallium|libGL|libglapi|libEGL|libdrm|libvulkan|libsensors|libelf|"
                      r"libedit|libz3|wined3d\.dll|dxgi\.dll|d3d\d*\.dll|opengl32\.dll|winevulkan", re.I)


def page_classes():
    """The WMI classes the information page asks, as its category table names them."""
    text = (REPO / "sysinfo" / "hardware_categories.cpp").read_text(encoding="utf-8")
    return sorted(set(re.findall(r'"(Win32_\w+)"', text)))


def unix_pid(prefix, exe):
    """The Linux process running the Windows program `exe` (a C: path) in this prefix."""
    name = exe.rsplit("\\", 1)[-1].lower().encode()
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            argv0 = (entry / "cmdline").read_bytes().split(b"\0")[0].lower()
            if not argv0.endswith(name):
                continue
            if f"WINEPREFIX={prefix.path}".encode() in (entry / "environ").read_bytes().split(b"\0"):
                return int(entry.name)
        except OSError:
            continue
    return None


def graphics_bytes(pid):
    """Resident and private bytes of the graphics libraries' mappings in a Linux process (0, 0 if unreadable)."""
    resident = private = 0
    graphics = False
    try:
        lines = Path(f"/proc/{pid}/smaps").read_text(errors="replace").splitlines()
    except OSError:
        return 0, 0
    for line in lines:
        fields = line.split()
        if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
            graphics = len(fields) >= 6 and bool(GRAPHICS.search(fields[-1]))
        elif graphics and fields[0] == "Rss:":
            resident += int(fields[1]) * 1024
        elif graphics and fields[0] in ("Private_Clean:", "Private_Dirty:"):
            private += int(fields[1]) * 1024
    return resident, private


def private_from_trace(prefix, last_step):
    """Private bytes on the last trace line of `last_step` (the trace is emptied for each run)."""
    lines = prefix.host_path(TRACE).read_text(errors="replace").splitlines()
    for line in reversed(lines):
        if last_step in line:
            return float(re.search(r"private\s+([\d.]+) MB", line).group(1)) * MB
    raise SystemExit(f"no trace line of {last_step!r}")


def clear(prefix, path):
    prefix.host_path(path).unlink(missing_ok=True)


def private_from_report(prefix, timeout=60):
    report = prefix.host_path(REPORT)
    deadline = time.monotonic() + timeout
    while not report.exists() or not report.read_text().strip():
        if time.monotonic() > deadline:
            raise SystemExit("the memory probe did not report")
        time.sleep(0.05)
    return int(report.read_text().split()[1])


def measure_program(prefix, items):
    clear(prefix, TRACE)
    program = prefix.launch(sysinfo_bench.PROGRAM)
    sysinfo_bench.wait_window(program)
    program.wait_until(lambda: sysinfo_bench.tree_count(program) == items, timeout=60,
                       what=f"{items} tree items", interval=0.02)
    time.sleep(IDLE)
    graphics = graphics_bytes(unix_pid(prefix, sysinfo_bench.PROGRAM))
    program.close()
    return private_from_trace(prefix, "window: creation routine done"), graphics


def measure_probe_window(prefix, arguments):
    clear(prefix, REPORT)
    program = harness.Program(prefix, prefix.driver.call("launch", PROBE, arguments)["pid"])
    program.wait_window("xl memory window", timeout=120)
    private = private_from_report(prefix)
    program.close()
    return private


def run_console(prefix, exe, arguments):
    prefix.driver.call("launch", exe, arguments)
    reply = prefix.driver.call("wait_exit", 120000, timeout=130)
    if not reply["exited"] or reply["code"] != 0:
        raise SystemExit(f"{exe} {arguments} did not end well: {reply}")


def measure_cli(prefix):
    clear(prefix, TRACE)
    run_console(prefix, CLI, "info")
    return private_from_trace(prefix, "wmi: answered")


def measure_probe_console(prefix, arguments):
    clear(prefix, REPORT)
    run_console(prefix, PROBE, arguments)
    return private_from_report(prefix)


def mb(x):
    return f"{x / MB:.1f} MB"


def main():
    reason = harness.missing("xiuling.exe", "krnln.fnr", "xiuling-cli.exe")
    if reason:
        print(f"memory: skipped ({reason})")
        return 0
    classes = " ".join(page_classes())
    os.environ["XL_TRACE"] = TRACE  # the programs started from here report their private bytes in it
    sess = harness.session()
    prefix = sess.new_prefix("bench-memory")
    try:
        files = harness.program_files()
        files["xiuling-cli.exe"] = harness.built_file("xiuling-cli.exe")
        prefix.install(r"C:\xiuling", files)
        prefix.install(FOLDER, {"xl_memory_probe.exe": harness.BUILD / "bench" / "xl_memory_probe.exe"})
        items = sysinfo_bench.settled_count(prefix)  # also warms WMI up in this prefix
        sides = {
            "program": lambda: measure_program(prefix, items),
            "trivial": lambda: measure_probe_window(prefix, f"window {REPORT}"),
            "wmi": lambda: measure_probe_window(prefix, f"wmi-window {REPORT} {classes}"),
            "cli": lambda: measure_cli(prefix),
            "console": lambda: measure_probe_console(prefix, f"idle {REPORT}"),
            "console_wmi": lambda: measure_probe_console(prefix, f"wmi {REPORT} {classes}"),
        }
        results = {name: [] for name in sides}
        names = list(sides)
        for round in range(ROUNDS):
            for name in names if round % 2 == 0 else reversed(names):  # the order alternates round by round
                results[name].append(sides[name]())
    finally:
        sess.stop()

    def median(name):
        return statistics.median(v[0] if isinstance(v, tuple) else v for v in results[name])

    program, trivial, wmi = median("program"), median("trivial"), median("wmi")
    graphics_resident = statistics.median(v[1][0] for v in results["program"])
    graphics_private = statistics.median(v[1][1] for v in results["program"])
    cli, console, console_wmi = median("cli"), median("console"), median("console_wmi")
    print(f"memory: xiuling.exe private bytes, tree complete, {mb(program)} vs trivial window "
          f"{mb(trivial)} (+{mb(program - trivial)}) and vs a window making the same 14 WMI queries {mb(wmi)}: "
          f"WMI's share {mb(wmi - trivial)}, the program's own share {mb(program - wmi)} (graphics libraries "
          f"mapped in the program: {mb(graphics_resident)} resident, {mb(graphics_private)} private); "
          f"xiuling-cli.exe info after its last answer {mb(cli)} vs trivial console program {mb(console)} and the same queries "
          f"{mb(console_wmi)}: own share {mb(cli - console_wmi)} (medians of {ROUNDS}), "
          f"ratio: {program / wmi:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
