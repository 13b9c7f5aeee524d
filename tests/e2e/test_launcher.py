"""The launcher (xiuling.exe) under Wine with real files and the real registry, using stand-in kernel libraries
that leave markers beside themselves: <library>.sock (GetNewSock was called, with its argument), <library>.ran
(the run function got the program image) and <library>.released (FreeLibrary unloaded it)."""

import shutil

import harness

INSTALL_KEY = r"Software\FlySky\E\Install"
FAILURE_TEXT = "Not found the kernel library or the kernel library is invalid!"
RUNS, NOSOCK, ZERO, WILD = (harness.E2E_BIN / f"kernel_{m}.dll" for m in ("runs", "nosock", "zero", "wild"))


class Launcher(harness.TestCase):
    needs = ("xiuling.exe", "kernel_runs.dll", "kernel_nosock.dll", "kernel_zero.dll", "kernel_wild.dll")

    def setUp(self):
        super().setUp()
        self.driver = self.wine.driver
        self.driver.call("reg_delete", r"Software\FlySky")

    def folder(self, windows_path, files):
        """A fresh C: folder holding exactly these files ({name: source})."""
        path = self.wine.host_path(windows_path)
        shutil.rmtree(path, ignore_errors=True)
        self.addCleanup(shutil.rmtree, path, True)
        files = {name: harness.built_file("xiuling.exe") if src == "program" else src for name, src in files.items()}
        return self.wine.install(windows_path, files)

    def set_install_path(self, text):
        self.driver.call("reg_set", INSTALL_KEY, "Path", text)

    def run_program(self, folder):
        return self.launch(folder.rstrip("\\") + r"\xiuling.exe")

    def marker(self, folder, library, kind):
        """The marker's content, or None when the library did not write it."""
        path = folder / f"{library}.{kind}"
        return path.read_text() if path.exists() else None

    def assert_ran(self, folder, library):
        self.assertEqual(self.marker(folder, library, "sock"), "1000", "GetNewSock(1000) was not called")
        self.assertEqual(self.marker(folder, library, "ran"), "image ok", "the run function got no valid image")

    def assert_failure_exit(self, program):
        box = program.message_box()
        self.assertEqual((box.title, box.text), ("Error", FAILURE_TEXT))
        self.assertEqual([b["id"] for b in box.buttons], [1], "only an OK button")
        return box

    # -- where the library comes from

    def test_library_beside_the_program_wins(self):
        # A working krnln.fne at the install path: only the one beside the program may be used.
        installed = self.folder(r"C:\runtime", {"krnln.fne": RUNS})
        self.set_install_path(r"C:\runtime")
        program = self.folder(r"C:\app", {"xiuling.exe": "program", "krnln.fnr": RUNS})
        self.assertEqual(self.run_program(r"C:\app").wait_exit(), 0)
        self.assert_ran(program, "krnln.fnr")
        self.assertIsNone(self.marker(installed, "krnln.fne", "sock"), "the install path was used")

    def test_install_path_with_and_without_trailing_backslash(self):
        self.folder(r"C:\app", {"xiuling.exe": "program"})
        for stored in [r"C:\运行库 E", "C:\\运行库 E\\"]:
            with self.subTest(stored=stored):
                installed = self.folder(r"C:\运行库 E", {"krnln.fne": RUNS})
                self.set_install_path(stored)
                self.assertEqual(self.run_program(r"C:\app").wait_exit(), 0)
                self.assert_ran(installed, "krnln.fne")

    def test_program_folder_with_chinese_or_long_path_finds_its_library(self):
        deep = r"C:\deep" + "".join(rf"\folder{i:02d}_xxxxxxxxxx" for i in range(9))
        for windows_path in [r"C:\岫灵 助手\程序", deep]:
            with self.subTest(folder=windows_path, length=len(windows_path + r"\xiuling.exe")):
                program = self.folder(windows_path, {"xiuling.exe": "program", "krnln.fnr": RUNS})
                self.assertEqual(self.run_program(windows_path).wait_exit(), 0)
                self.assert_ran(program, "krnln.fnr")

    # -- every failure: one message box, library released first, exit code -1

    def test_failures_show_the_message_and_exit_with_minus_one(self):
        cases = [
            # what, files beside the program, files in C:\runtime (None: no folder), stored install path
            # (None: no key, "": a key without Path, bytes: a REG_BINARY value), the library that loads
            # ("beside"/"installed"/None), whether its GetNewSock was called
            ("no library, no install key", {}, None, None, None, False),
            ("install key without a Path value", {}, None, "", None, False),
            # Only a text value is a path, even when the bytes spell one.
            ("install path stored as bytes", {}, {"krnln.fne": RUNS}, "C:\\runtime\0".encode("utf-16-le"), None,
             False),
            ("install folder without krnln.fne", {}, {}, r"C:\runtime", None, False),
            ("library without GetNewSock", {"krnln.fnr": NOSOCK}, None, None, "beside", False),
            ("GetNewSock returns 0", {"krnln.fnr": ZERO}, None, None, "beside", True),
            ("installed library whose GetNewSock returns 0", {}, {"krnln.fne": ZERO}, r"C:\runtime", "installed",
             True),
        ]
        for what, beside, installed, stored, loads, sock_called in cases:
            with self.subTest(what):
                self.driver.call("reg_delete", r"Software\FlySky")
                folders = {"beside": self.folder(r"C:\app", {"xiuling.exe": "program", **beside})}
                if installed is not None:
                    folders["installed"] = self.folder(r"C:\runtime", installed)
                if stored == "":
                    self.driver.call("reg_set", INSTALL_KEY, "Other", "x")
                elif isinstance(stored, bytes):
                    self.wine.wine("reg", "add", "HKCU\\" + INSTALL_KEY, "/v", "Path", "/t", "REG_BINARY", "/d",
                                   stored.hex(), "/f")
                elif stored is not None:
                    self.set_install_path(stored)
                program = self.run_program(r"C:\app")
                box = self.assert_failure_exit(program)
                if loads:
                    where, library = folders[loads], "krnln.fnr" if loads == "beside" else "krnln.fne"
                    # Released before the message box shows: the marker is there while the box is open.
                    self.assertIsNotNone(self.marker(where, library, "released"), "the library was not released")
                    self.assertEqual(self.marker(where, library, "sock"), "1000" if sock_called else None)
                if installed is not None and loads != "installed":
                    self.assertIsNone(self.marker(folders["installed"], "krnln.fne", "sock"),
                                      "the installed library was used")
                box.press()
                self.assertEqual(program.wait_exit(), -1)

    def test_an_address_that_is_no_code_of_the_library_is_never_called(self):
        # Calling any of these would end the process in a page fault (or run another library's routine) with
        # no word to the user: each must end like a GetNewSock that gave 0.
        for answer in ["data", "header", "beyond", "foreign", "low"]:
            with self.subTest(answer):
                program_folder = self.folder(r"C:\app", {"xiuling.exe": "program", "krnln.fnr": WILD})
                (program_folder / "krnln.fnr.answer").write_text(answer)
                program = self.run_program(r"C:\app")
                box = self.assert_failure_exit(program)
                self.assertEqual(self.marker(program_folder, "krnln.fnr", "sock"), "1000")
                self.assertIsNotNone(self.marker(program_folder, "krnln.fnr", "released"),
                                     "the library was not released")
                box.press()
                self.assertEqual(program.wait_exit(), -1)

    def test_waiting_for_the_window_names_the_message_box_shown_instead(self):
        self.folder(r"C:\app", {"xiuling.exe": "program"})
        program = self.run_program(r"C:\app")
        with self.assertRaisesRegex(harness.DriverError, "message box instead of its window.*" + FAILURE_TEXT):
            program.wait_window(timeout=30)
        program.message_box().press()
        self.assertEqual(program.wait_exit(), -1)


if __name__ == "__main__":
    harness.main()
