"""The host library's hard cases, worked by xl_host_probe.exe (tests/e2e/host_probe) against the real krnln.fnr: a
worker calling controls while the program ends, a window closed inside a nested pump, an image the library
refuses, WMI queries that answer late or fail, and the services that need the real system (automation by late
binding, registry, files, processes)."""

import time

import harness

FAILURE_TEXT = "Not found the kernel library or the kernel library is invalid!"
START_FAILED_TEXT = "无法创建程序主窗口。"


class Host(harness.TestCase):
    needs = ("krnln.fnr", "xl_host_probe.exe")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.wine is not None:
            cls.wine.install(r"C:\probe", {name: harness.built_file(name) for name in cls.needs})

    def probe(self, scenario, expected_status):
        status, seen, err = self.wine.host_probe(scenario)
        self.assertEqual(status, expected_status, f"{scenario}: {err.strip()[-500:]}")
        return seen

    def assert_seen(self, seen, cases):
        """Each {key: value} of cases as the probe printed it."""
        for key, expected in cases.items():
            with self.subTest(key):
                self.assertEqual(seen.get(key), expected)

    def test_program_ends_from_an_event_while_a_worker_updates_controls(self):
        # The worker's control calls go to the UI thread, which is waiting for the worker at that moment.
        seen = self.probe("end-with-worker", 7)
        self.assertEqual(seen["worker_started"], "yes")
        self.assertEqual(seen["release_after_worker"], "yes", "the release ran before the worker had ended")
        self.assertGreater(int(seen["worker_calls"]), 0)
        self.assertEqual(seen["rows"], seen["worker_calls"], "every row the worker inserted is in the list")

    def test_a_worker_stuck_for_good_does_not_keep_the_program_alive(self):
        started = time.monotonic()
        seen = self.probe("stuck-worker", 7)
        self.assertLess(time.monotonic() - started, 30)
        self.assertEqual(seen["box_after_stop"], "0", "a message box once the program is ending is not shown")
        self.assertNotIn("release", seen, "the release ran while a worker could still read the state")
        self.assertEqual(seen["partial_open"], "yes")
        self.assertFalse(self.wine.host_path(r"C:\probe\partial.bin").exists(), "the half-written file stayed")

    def test_worker_writes_do_not_wait_for_a_busy_window_and_land_in_order(self):
        # The UI thread sleeps 2 s without pumping while a worker writes 3000 captions, 500 list lines and a
        # disabled state.
        seen = self.probe("busy-ui", 0)
        self.assertEqual(seen.get("writes_returned_while_ui_busy"), "yes", "the worker waited for the window")
        self.assertLess(float(seen["writes_ms"]), 1000)
        self.assert_seen(seen, {
            # the worker's reads come after the UI thread has applied its writes
            "caption_read": "第2999",
            "disabled_read": "yes",
            # what the window shows: every line in the order written, the last caption
            "lines": "500",
            "lines_in_order": "yes",
            "caption_shown": "第2999",
            # the worker's box: on the UI thread, owned by the main window, its answer handed back
            "box1_text": "工作线程的提问",
            "box1_by_ui_thread": "yes",
            "box1_owned_by_main": "yes",
            "box_answer": "1",
            "boxes": "1",
        })

    def test_faults_go_to_the_error_log_and_the_first_is_shown_once(self):
        for old in self.wine.drive_c.glob("users/*/AppData/Local/Xiuling/error.log"):
            old.unlink()
        seen = self.probe("faults", 0)
        self.assert_seen(seen, {
            # a worker's fault: shown by the UI thread, owned by the main window, as one line
            "box1_text": "程序内部错误|探针故障一 第二行",
            "box1_by_ui_thread": "yes",
            "box1_owned_by_main": "yes",
            # the second fault (in the window procedure): the log only, and the program goes on
            "ui_fault_returned": "yes",
            "boxes": "1",
        })
        logs = list(self.wine.drive_c.glob("users/*/AppData/Local/Xiuling/error.log"))
        self.assertEqual(len(logs), 1, "the error log is in the user's local application-data folder")
        lines = logs[0].read_bytes().decode("utf-8").split("\r\n")
        self.assertEqual(lines[-1], "", "every line ends with CR LF")
        fields = [line.split("\t") for line in lines[:-1]]
        self.assertEqual([f[1:] for f in fields],
                         [["worker thread", "探针故障一 第二行"], ["window procedure", "探针故障二"]])
        for f in fields:
            self.assertRegex(f[0], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")

    def test_each_wmi_query_has_its_own_bound_and_all_run_side_by_side(self):
        # Stand-in queries (host/win32/probe): "Slow" never answers within its 1.5 s bound, "Throws" fails with
        # an exception, every other class answers after 200 ms. They were announced together and are asked in
        # order, "Slow" first; "Late" was never announced.
        seen = self.probe("wmi-bounds", 0)
        instances = {cls: seen.get(f"{cls}_instances") for cls in ("Slow", "A", "B", "Throws", "C", "Late")}
        self.assertEqual(instances, {"Slow": "0", "A": "1", "B": "1", "Throws": "0", "C": "1", "Late": "1"},
                         "a query past its bound counts as no instance; the others still answer")
        slow = int(seen["Slow_ms"])
        self.assertGreaterEqual(slow, 1400, "the slow query was given its whole bound")
        self.assertLess(slow, 4000, "the caller stopped waiting at the slow query's bound")
        # The others had answered meanwhile: taking their answers costs next to nothing.
        self.assertLess(int(seen["C_ms"]) - slow, 1000)
        self.assertEqual(seen["faults"], "1")
        self.assertEqual(seen["fault"], "WMI query Throws|probe failure", "the exception is reported, not dropped")
        # Ten queries of 0.5 s each: side by side they take about 0.5 s (two at a time would take 2.5 s).
        self.assertEqual(seen["parallel_answered"], "10")
        self.assertLess(int(seen["parallel_ms"]), 1500)

    def test_window_closed_inside_a_nested_pump_still_ends_the_message_loop(self):
        seen = self.probe("nested-close", 0)
        self.assertEqual(seen["closing_seen_inside_pump"], "yes")
        self.assertEqual(seen["caption_after_close"], "[]", "controls are inert once the window is gone")
        self.assertLess(int(seen["loop_ended_ms"]), 1000, "the outer loop did not see the quit")
        self.assertEqual(seen["release"], "ran")

    def test_held_folders_and_files_cannot_be_changed(self):
        # The installation worker's guards against another user of C:\TEMP. A folder that is a link (made here
        # as Wine shows one: a Linux symbolic link to a folder reads as a reparse point) is never held. Wine
        # neither refuses removing or renaming a held folder nor shows a Linux link to a file as a link, so
        # those Windows rules are not checked here.
        target = self.wine.host_path(r"C:\probe\target")
        target.mkdir(exist_ok=True)
        (target / "old.txt").write_text("an old file under the name, longer than the new one")
        link = self.wine.host_path(r"C:\probe\link")
        if not link.is_symlink():
            link.symlink_to(target)

        seen = self.probe("holds", 0)
        cases = {
            "folder_held": "yes",
            "folder_made": "yes",
            "link_folder_held": "no",
            "hold_while_writing": "no",
            "written": "fresh",  # a new file, nothing of the old one left
            "file_held": "yes",
            "file_delete_while_held": "no",
            "file_write_while_held": "no",
            "file_trust_read_while_held": "yes",  # the signature check reads it
            "file_runs_while_held": "yes",  # and the installer runs from it
            "file_run_exit": "0",
            "file_delete_after": "yes",
        }
        self.assert_seen(seen, cases)

    def test_image_the_library_does_not_understand_is_refused_with_the_failure_message(self):
        reply = self.wine.driver.call("launch", r"C:\probe\xl_host_probe.exe", "bad-image")
        program = harness.Program(self.wine, reply["pid"])
        self._programs.append(program)
        box = program.message_box()
        self.assertEqual((box.title, box.text), ("Error", FAILURE_TEXT))
        box.press(1)
        self.assertEqual(program.wait_exit(), -1)

    def test_start_window_that_cannot_be_made_is_reported_and_ends_with_minus_one(self):
        reply = self.wine.driver.call("launch", r"C:\probe\xl_host_probe.exe", "start-fails")
        program = harness.Program(self.wine, reply["pid"])
        self._programs.append(program)
        box = program.message_box()
        self.assertEqual((box.title, box.text), ("Error", START_FAILED_TEXT))
        self.assertEqual([b["id"] for b in box.buttons], [1], "only an OK button")
        box.press(1)
        self.assertEqual(program.wait_exit(), -1)

    def test_paths_beyond_the_short_limit_get_the_long_form(self):
        long = "C:\\" + "\\".join(["长路径" * 30, "目录名" * 30, "文件夹" * 30])  # 275 characters
        unc = "\\\\srv\\share\\" + "目录名" * 90
        cases = [
            # handed in, handed to the file functions
            (r"C:\short\*.", r"C:\short\*."),  # short paths go as they are
            (long + r"\数据.txt", "\\\\?\\" + long + r"\数据.txt"),
            # what Windows does to a path: "/" to "\", ".." resolved, trailing dots and blanks dropped
            (long.replace("\\", "/") + "/a/../数据.txt. .", "\\\\?\\" + long + r"\数据.txt"),
            # but a wildcard name stays as written: "*." (no extension) must not become "*" (every file)
            (long + r"\*.", "\\\\?\\" + long + r"\*."),
            (long + r"\sub\..\?.tmp. ", "\\\\?\\" + long + r"\?.tmp. "),
            (unc + r"\*.", "\\\\?\\UNC\\srv\\share\\" + "目录名" * 90 + r"\*."),
        ]
        status, out, err = self.wine.wine(r"C:\probe\xl_host_probe.exe", "api-path", *(given for given, _ in cases),
                                          check=False)
        self.assertEqual(status, 0, err.strip()[-500:])
        seen = dict(line.split("=", 1) for line in out.replace("\r", "").splitlines() if "=" in line)
        for number, (given, expected) in enumerate(cases, 1):
            with self.subTest(given):
                self.assertEqual(seen.get(str(number)), expected)

    def test_services_against_the_real_system(self):
        seen = self.probe("services", 0)
        cases = {
            # automation: late binding by name, values both ways, failures as empty values with a code
            "create_unknown": "none",
            "create_dictionary": "object",
            "count": "int:1",
            "item": "double:1.5",
            "exists_other": "bool:false",
            "item_object": "object",
            "inner_count": "int:0",
            "unknown_member": "empty",
            "unknown_member_error": "80020006",  # DISP_E_UNKNOWNNAME
            "count_error_after_success": "00000000",
            "after_release": "empty",
            # registry: a missing value gives the default; Chinese key, value and text survive
            "registry_default": "缺省",
            "registry_write": "yes",
            "registry_read": "中文 text",
            # typed values: a REG_DWORD stays a REG_DWORD, reads as decimal text; the machine root and its names
            "dword_write": "yes",
            "dword_text": "48",
            "dword_value": "4:4:48",
            "text_value": "1:中文 text",
            "missing_value": "none",
            "machine_write": "yes",
            "machine_names": "AB12;cd34;",
            "user_names_elsewhere": "0",
            # files under a Chinese folder name
            "mkdir": "yes",
            "read_back": "abc",
            "found": "数据.txt;",
            "delete": "yes",
            "exists_after_delete": "no",
            # processes: waited for with their exit code; a missing program is an error code, not a start
            "run_started": "yes",
            "run_exit": "3",
            "run_missing_error": "2",
            "expand": "值|%XL_UNDEFINED%",
        }
        self.assert_seen(seen, cases)
