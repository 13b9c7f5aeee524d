"""Service optimisation and its restore on page 1, against Wine's own service manager (see
services/service_prefix.py for the dummy services: start types 2, 3 and 4, some running). The program talks to
the service manager directly: the stand-in sc.exe in the system folder is there only to show that no sc ever
runs."""

import re
import sys
from pathlib import Path

import harness

sys.path.insert(0, str(Path(__file__).resolve().parent / "services"))
import service_prefix  # noqa: E402
import service_run  # noqa: E402
from service_prefix import RUNNING, STOPPED, REFUSES_STOP  # noqa: E402

DONE = "清理完毕！请稍后重启您的计算机"
RESTORED = "恢复完毕！请稍后重启您的计算机"
RECORD = r"C:\ProgramData\Xiuling\services.txt"
START_WORDS = {0: "boot", 1: "system", 2: "auto", 3: "demand", 4: "disabled"}
START_NUMBERS = {"auto": 2, "demand": 3, "disabled": 4}
TIMESTAMP = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")


def record_lines(path):
    """{key: (start, delayed, state)} of the record's service lines, after checking each line's shape."""
    lines = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        key, start, delayed, state, when = line.split("\t")
        assert TIMESTAMP.fullmatch(when), line
        lines[key] = (start, delayed, state)
    return lines


class ServiceOptimisation(harness.TestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.wine is None:
            return
        cls.skip_reason = service_prefix.missing_binaries()
        if cls.skip_reason is None:
            cls.services = service_prefix.ServicePrefix(cls.wine)

    def wait_states(self, p, want):
        """Waits for the services to reach their states: a stop or start is only asked for, and the service
        gets there a moment later."""
        seen = {}

        def settled():
            seen.update(service_prefix.states(self.wine, list(want)))
            return seen == want

        try:
            p.wait_until(settled, timeout=30, what="services in their wanted state", interval=0.5)
        except AssertionError:
            self.assertEqual(seen, want)

    def test_optimise_records_first_and_a_later_restore_puts_everything_back(self):
        record = self.wine.host_path(RECORD)
        self.assertFalse(record.exists())
        before = service_prefix.start_values(self.wine)
        dummies = [key for keys in self.services.dummies.values() for key in keys]
        # What the run stops runs beforehand; the rest (what it starts, the automatic tier) is stopped.
        ran_before = {k: RUNNING for k in self.services.stopped}

        p = self.start_program()
        p.select_page(1)
        self.assertFalse(p.enabled("按钮_恢复"), "nothing to restore yet")
        p.click("按钮1")
        # A second click while the run goes on starts nothing.
        p.wait_until(lambda: len(p.list_lines()) >= 4, timeout=60, what="the run's first rows")
        p.click("按钮1")
        box = p.message_box(timeout=60)
        expected = service_run.expected_steps()
        self.assertEqual(p.list_lines(), [row for row, _ in expected])
        # The dummy that does not accept a stop is the one failure.
        self.assertEqual(box.text, DONE + "\n其中1项操作失败。")
        box.press()
        self.assertEqual(self.services.sc_begun(), [], "the run starts no sc")

        values = service_prefix.start_values(self.wine)
        for tier, keys in self.services.dummies.items():
            for key in keys:
                self.assertEqual(values.get(key.lower()), service_prefix.WANTED_START[tier],
                                 f"Start of {key} ({tier} tier)")
        want = {k: RUNNING for k in self.services.started}
        want.update({k: STOPPED for k in self.services.stopped if k != REFUSES_STOP})
        want[REFUSES_STOP] = RUNNING
        self.wait_states(p, want)

        # Every service that exists is recorded as it was before the run; the missing ones are not.
        recorded = record_lines(record)
        present = [key for _, key in service_prefix.tiers() if key.lower() in before]
        self.assertEqual(list(recorded), present, "the record's services, in run order")
        for tier, keys in self.services.dummies.items():
            for key in keys:
                state = "running" if ran_before.get(key) == RUNNING else "stopped"
                self.assertEqual(recorded[key], (service_prefix.INSTALLED_AS[tier], "no", state), key)
        for key in present:
            self.assertEqual(recorded[key][0], START_WORDS[before[key.lower()]], key)
        self.assertTrue(p.enabled("按钮_恢复"))

        # A second run keeps the first state recorded, not the optimised one.
        first_record = record.read_bytes()
        p.click("按钮1")
        p.message_box(timeout=60).press()
        self.assertEqual(record.read_bytes(), first_record)
        self.assertEqual(p.close(), 0)

        # The record outlives the program: a new one restores from it.
        p = self.start_program()
        p.select_page(1)
        self.assertTrue(p.enabled("按钮_恢复"))
        p.click("按钮_恢复")
        box = p.message_box(timeout=60)
        displays = dict(service_run.DISABLE_TIER + service_run.MANUAL_TIER + service_run.AUTO_TIER)
        self.assertEqual(p.list_lines(), ["正在恢复" + displays[key] for key in present])
        self.assertEqual(box.text, RESTORED)
        box.press()

        values = service_prefix.start_values(self.wine)
        for key in present:
            self.assertEqual(values.get(key.lower()), before[key.lower()], f"Start of {key} restored")
        # What ran runs again; what the run started keeps running, since the restore stops nothing.
        want = {k: STOPPED for k in dummies}
        want.update({k: RUNNING for k in self.services.stopped + self.services.started})
        self.wait_states(p, want)
        self.assertFalse(record.exists(), "a record with nothing left to restore is deleted")
        self.assertFalse(p.enabled("按钮_恢复"))
        self.assertEqual(self.services.sc_begun(), [])
        self.assertEqual(p.close(), 0)


if __name__ == "__main__":
    harness.main()
