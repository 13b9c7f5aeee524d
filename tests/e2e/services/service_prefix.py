"""A test prefix made ready for the optimisation run: dummy services (a tiny real service executable) for the
keys Wine does not have itself, and the stand-in sc.exe in the system folder. The program talks to the service
manager itself; the stand-in is what the benchmark's batch file runs (Wine's own sc cannot change a start
type), and in the tests its log shows that the program never starts sc.

Dummies start in a state their tier changes (so every Start value a test reads afterwards was written by the
run): the disable tier's on manual start (3), the manual tier's on automatic (2), the automatic tier's
disabled (4); those the run stops are running beforehand, those it starts are stopped. A few keys stay
missing (the service manager answers 1060) and one dummy refuses to stop: the run's one real failure.
"""

import shutil
import sys

import harness
import service_run

BIN = harness.E2E_BIN / "services"
SERVICES_KEY = r"HKLM\System\CurrentControlSet\Services"
TOOL = r"C:\xltest\xldummysvc.exe"
SC_LOG = r"C:\windows\system32\xl-sc.log"
SC_BEGIN_LOG = r"C:\windows\system32\xl-sc-begin.log"  # each command line as the tool starts

ABSENT = {"ClipSrv", "mnmsrvc", "WmdmPmSN", "Nla", "WZCSVC"}
REFUSES_STOP = "Alerter"
INSTALLED_AS = {"disable": "demand", "manual": "auto", "auto": "disabled"}
WANTED_START = {"disable": 4, "manual": 3, "auto": 2}
RUNNING, STOPPED = 4, 1


def tool(prefix, *args, timeout=harness.WINE_TIMEOUT):
    """Runs the dummy-service tool: (status, stdout, stderr). A failure raises with everything the tool wrote,
    standard output and error alike, and writes it to the test log too: a start that failed once must leave
    its reason behind."""
    status, out, err = prefix.wine(TOOL, *args, timeout=timeout, check=False)
    if status != 0:
        report = (f"xldummysvc {' '.join(map(str, args))} exited with {status}\n"
                  f"--- stdout ---\n{out}\n--- stderr ---\n{err}")
        print(report, file=sys.stderr, flush=True)
        raise harness.WineError(report)
    return status, out, err


def missing_binaries():
    for name in ("sc.exe", "xldummysvc.exe"):
        if not (BIN / name).exists():
            return f"{BIN / name} is not built"
    return None


def tiers():
    """(tier, key) for all 79 services, in run order."""
    for tier, table in (("disable", service_run.DISABLE_TIER), ("manual", service_run.MANUAL_TIER),
                        ("auto", service_run.AUTO_TIER)):
        for key, _ in table:
            yield tier, key


def start_values(prefix):
    """Service key (lower case) -> its Start value, as the live registry has it."""
    out = prefix.wine("reg", "query", SERVICES_KEY, "/s", "/v", "Start")[1]
    values, key = {}, None
    for line in out.splitlines():
        line = line.strip()
        if line.upper().startswith("HKEY_LOCAL_MACHINE\\"):
            key = line.rsplit("\\", 1)[1].lower()
        elif line.startswith("Start") and key:
            values[key] = int(line.split()[-1], 16)
    return values


def states(prefix, keys):
    """Service key -> its current state (4 running, 1 stopped, 0 no such service)."""
    out = tool(prefix, "status", *keys)[1]
    return {name: int(state) for name, state in (line.split() for line in out.splitlines() if line.strip())}


class ServicePrefix:
    def __init__(self, prefix):
        self.prefix = prefix
        shutil.copyfile(BIN / "sc.exe", prefix.host_path(r"C:\windows\system32\sc.exe"))
        prefix.wine("reg", "add", r"HKCU\Software\Wine\DllOverrides", "/v", "sc.exe", "/d", "native", "/f")
        prefix.install(r"C:\xltest", {"xldummysvc.exe": BIN / "xldummysvc.exe"})

        present = set(start_values(prefix))  # the services Wine has itself keep their own binaries
        self.dummies = {}
        for tier, key in tiers():
            if key.lower() not in present and key not in ABSENT:
                self.dummies.setdefault(tier, []).append(key)
        for tier, keys in self.dummies.items():
            tool(prefix, "install", INSTALLED_AS[tier], *[k for k in keys if k != REFUSES_STOP])
        tool(prefix, "install-refusing", INSTALLED_AS["disable"], REFUSES_STOP)

        self.started = sorted(service_run.STARTED)
        self.stopped = [k for k in self.dummies["disable"] + self.dummies["manual"]
                        if k not in service_run.STARTED]
        self.reset()

    def reset(self):
        """Back to the state before a run: each dummy with its first start type, what the run stops running,
        what it starts stopped."""
        for tier, keys in self.dummies.items():
            tool(self.prefix, "set", INSTALLED_AS[tier], *keys)
        tool(self.prefix, "stop", *self.started, timeout=180)
        tool(self.prefix, "start", *self.stopped, timeout=180)

    def sc_log(self, clear=False, times=False):
        """[(command line, exit code)] that the stand-in sc has seen; with times, each entry also has the
        moments the command started and ended (seconds, one clock for all processes)."""
        path = self.prefix.host_path(SC_LOG)
        lines = path.read_text(encoding="utf-8").splitlines() if path.exists() else []
        if clear:
            for log in (path, self.prefix.host_path(SC_BEGIN_LOG)):
                log.unlink(missing_ok=True)
        entries = []
        for line in lines:
            command, code, started, ended = line.split("\t")
            entries.append((command, int(code), int(started) / 1e6, int(ended) / 1e6) if times
                           else (command, int(code)))
        return entries

    def sc_begun(self):
        """The command lines the stand-in sc started with, finished or not."""
        path = self.prefix.host_path(SC_BEGIN_LOG)
        return path.read_text(encoding="utf-8").splitlines() if path.exists() else []
