"""Service optimisation on page 1, against the real service manager of the test prefix (see
services/service_prefix.py for how the prefix is made ready: a stand-in sc.exe that exits with the Windows error
code as the real tool does, and dummy services)."""

import sys
from pathlib import Path

import harness

sys.path.insert(0, str(Path(__file__).resolve().parent / "services"))
import service_prefix  # noqa: E402
import service_run  # noqa: E402
from service_prefix import RUNNING, STOPPED, REFUSES_STOP  # noqa: E402

DONE = "清理完毕！请稍后重启您的计算机"
NOT_FAILURES = {0, 1056, 1060, 1062}  # no such service, already running, not started


class ServiceOptimisation(harness.TestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.wine is None:
            return
        cls.skip_reason = service_prefix.missing_binaries()
        if cls.skip_reason is None:
            cls.services = service_prefix.ServicePrefix(cls.wine)

    def test_one_click_sets_every_tier_and_reports_the_failure(self):
        p = self.start_program()
        # An sc beside the program must never be what runs.
        self.wine.install(r"C:\xiuling", {"sc.exe": service_prefix.BIN / "sc.exe"})
        p.select_page(1)
        p.click("按钮1")
        # A second click while the run goes on starts nothing.
        p.wait_until(lambda: len(p.list_lines()) >= 4, timeout=60, what="the run's first rows")
        p.click("按钮1")

        box = p.message_box(timeout=180)
        expected = service_run.expected_steps()
        self.assertEqual(p.list_lines(), [row for row, _ in expected])

        log = self.services.sc_log()
        logged = [command for command, _ in log]
        wanted = [command for _, command in expected]
        begun = self.services.sc_begun()
        unfinished = [c for c in wanted if c not in logged]
        self.assertEqual(logged, wanted, f"the final message read {box.text!r}; not logged: {unfinished} (of "
                         f"these, started: {[c for c in unfinished if c in begun]}), logged but not wanted: "
                         f"{[c for c in logged if c not in wanted]}")
        self.assertEqual([command for command, code in log if code not in NOT_FAILURES],
                         [f"sc stop {REFUSES_STOP}"])
        for command, code in log:
            if command.split()[2] in service_prefix.ABSENT:
                self.assertEqual(code, 1060, command)
        self.assertEqual(box.text, DONE + "\n其中1项操作失败。")
        box.press()
        self.assertFalse(self.wine.host_path(r"C:\xiuling\xl-sc.log").exists())

        values = service_prefix.start_values(self.wine)
        for tier, keys in self.services.dummies.items():
            for key in keys:
                self.assertEqual(values.get(key.lower()), service_prefix.WANTED_START[tier],
                                 f"Start of {key} ({tier} tier)")

        # sc returns once the control is sent; the services reach their state a moment later.
        want = {k: RUNNING for k in self.services.started}
        want.update({k: STOPPED for k in self.services.stopped if k != REFUSES_STOP})
        want[REFUSES_STOP] = RUNNING
        seen = {}

        def settled():
            seen.update(service_prefix.states(self.wine, list(want)))
            return seen == want

        try:
            p.wait_until(settled, timeout=30, what="services in their wanted state", interval=0.5)
        except AssertionError:
            self.assertEqual(seen, want)

        self.assertEqual(len(p.list_lines()), 130, "the second click started no run")
        self.assertEqual(p.close(), 0)


if __name__ == "__main__":
    harness.main()
