"""Service optimisation on page 1, against the real service manager of the test prefix.

Wine's own sc cannot change a start type, so the prefix gets a stand-in sc.exe (services/sc_standin.cpp) in its
system folder: it works through the service manager and exits with the Windows error code, as the real tool
does, and it logs every command line with its exit code. Most of the 79 services become dummies running a tiny
real service (services/dummy_service.cpp); a few are left missing (sc answers 1060), the ones Wine has itself
stay as they are, and one dummy refuses to stop, which is the run's one real failure.
"""

import shutil
import sys
from pathlib import Path

import harness

sys.path.insert(0, str(Path(__file__).resolve().parent / "services"))
import service_run  # noqa: E402

BIN = harness.E2E_BIN / "services"
SERVICES_KEY = r"HKLM\System\CurrentControlSet\Services"
DONE = "清理完毕！请稍后重启您的计算机"
SC_LOG = r"C:\windows\system32\xl-sc.log"

ABSENT = {"ClipSrv", "mnmsrvc", "WmdmPmSN", "Nla", "WZCSVC"}  # no such service: not a failure
REFUSES_STOP = "Alerter"  # a running service that will not stop: a failure the final message counts
NOT_FAILURES = {0, 1056, 1060, 1062}

# Dummies start in a state their tier changes, so every Start value checked below was written by the run.
INSTALLED_AS = {"disable": "demand", "manual": "auto", "auto": "disabled"}
WANTED_START = {"disable": 4, "manual": 3, "auto": 2}
RUNNING, STOPPED = 4, 1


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


def set_up_services(prefix):
    """Installs the stand-in sc.exe and the dummies; returns (dummies by tier, dummies running before)."""
    shutil.copyfile(BIN / "sc.exe", prefix.host_path(r"C:\windows\system32\sc.exe"))
    prefix.wine("reg", "add", r"HKCU\Software\Wine\DllOverrides", "/v", "sc.exe", "/d", "native", "/f")
    prefix.install(r"C:\xltest", {"xldummysvc.exe": BIN / "xldummysvc.exe"})
    tool = r"C:\xltest\xldummysvc.exe"

    present = set(start_values(prefix))  # the services Wine has itself keep their own binaries
    dummies = {}
    for tier, key in tiers():
        if key.lower() not in present and key not in ABSENT:
            dummies.setdefault(tier, []).append(key)
    for tier, keys in dummies.items():
        keys = [k for k in keys if k != REFUSES_STOP]
        prefix.wine(tool, "install", INSTALLED_AS[tier], *keys)
    prefix.wine(tool, "install-refusing", INSTALLED_AS["disable"], REFUSES_STOP)

    # Everything the run stops is running before it, and nothing that it starts.
    running = [k for k in dummies["disable"] + dummies["manual"] if k not in service_run.STARTED]
    prefix.wine(tool, "start", *running, timeout=180)
    return dummies, running


def states(prefix, keys):
    out = prefix.wine(r"C:\xltest\xldummysvc.exe", "status", *keys)[1]
    return {name: int(state) for name, state in (line.split() for line in out.splitlines() if line.strip())}


class ServiceOptimisation(harness.TestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.wine is None:
            return
        for name in ("sc.exe", "xldummysvc.exe"):
            if not (BIN / name).exists():
                cls.skip_reason = f"{BIN / name} is not built"
                return
        cls.dummies, cls.running_before = set_up_services(cls.wine)

    def sc_log(self):
        path = self.wine.host_path(SC_LOG)
        if not path.exists():
            return []
        return [tuple(line.rsplit("\t", 1)) for line in path.read_text(encoding="utf-8").splitlines()]

    def test_one_click_sets_every_tier_and_reports_the_failure(self):
        p = self.start_program()
        # An sc beside the program must never be what runs.
        self.wine.install(r"C:\xiuling", {"sc.exe": BIN / "sc.exe"})
        p.select_page(1)
        p.click("按钮1")
        # A second click while the run goes on starts nothing.
        p.wait_until(lambda: len(p.list_lines()) >= 4, timeout=60, what="the run's first rows")
        p.click("按钮1")

        box = p.message_box(timeout=180)
        expected = service_run.expected_steps()
        self.assertEqual(p.list_lines(), [row for row, _ in expected])

        log = self.sc_log()
        self.assertEqual([command for command, _ in log], [command for _, command in expected])
        failed = [command for command, code in log if int(code) not in NOT_FAILURES]
        self.assertEqual(failed, [f"sc stop {REFUSES_STOP}"])
        codes = {command: int(code) for command, code in log}
        for key in ABSENT:
            self.assertTrue(all(codes[c] == 1060 for c in codes if c.split()[2] == key), key)
        self.assertEqual(box.text, DONE + "\n其中1项操作失败。")
        box.press()
        self.assertFalse(self.wine.host_path(r"C:\xiuling\xl-sc.log").exists())

        values = start_values(self.wine)
        for tier, keys in self.dummies.items():
            for key in keys:
                self.assertEqual(values.get(key.lower()), WANTED_START[tier], f"Start of {key} ({tier} tier)")

        # sc returns once the control is sent; the services reach their state a moment later.
        started = sorted(service_run.STARTED)
        stopped = [k for k in self.running_before if k != REFUSES_STOP]
        want = {**{k: RUNNING for k in started}, **{k: STOPPED for k in stopped}, REFUSES_STOP: RUNNING}
        seen = {}

        def settled():
            seen.update(states(self.wine, list(want)))
            return seen == want

        try:
            p.wait_until(settled, timeout=30, what="services in their wanted state", interval=0.5)
        except AssertionError:
            self.assertEqual(seen, want)

        self.assertEqual(len(p.list_lines()), 130)
        self.assertEqual(p.close(), 0)


if __name__ == "__main__":
    harness.main()
