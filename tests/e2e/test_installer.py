"""The installer under Wine: built from this build with makensis, installed silently into a fresh prefix, the
installed program started, then silently uninstalled. The uninstaller must remove everything the installer put
there and nothing else, except a clean-up list the user has edited since."""

import os
import re
import shutil
import time

import harness

REPO = harness.REPO
INSTALL_DIR = r"C:\Program Files\Xiuling"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Xiuling"
APP_KEY = r"HKLM\Software\Xiuling"
PRODUCT = "岫灵助手"
SHIPPED = ("xiuling.exe", "krnln.fnr", "filelist.edb", "xiuling-cli.exe")


def build_installer(out_folder):
    """The NSIS installer of this build's files, staged in one folder as build-installer.sh expects."""
    stage = out_folder / "installer-stage"
    shutil.rmtree(stage, ignore_errors=True)
    stage.mkdir(parents=True)
    for name in SHIPPED:
        shutil.copyfile(harness.built_file(name), stage / name)
    env = dict(os.environ, XL_PACKAGES="nsis")
    harness.run_quiet(["bash", str(REPO / "packaging" / "build-installer.sh"), str(stage), str(out_folder)],
                      env=env, timeout=600)
    return out_folder / "xiuling-setup.exe"


def parse_reg_export(text):
    """{key: {value name: value}} from a .reg export; strings unescaped, dwords as ints, other types raw."""
    keys, current = {}, None
    lines = text.replace("\\\r\n", "").replace("\\\n", "").splitlines()
    for line in lines:
        if line.startswith("[") and line.endswith("]"):
            current = keys.setdefault(line[1:-1], {})
            continue
        m = re.match(r'^(@|"(?:[^"\\]|\\.)*")=(.*)$', line)
        if not m or current is None:
            continue
        name = "" if m.group(1) == "@" else re.sub(r"\\(.)", r"\1", m.group(1)[1:-1])
        data = m.group(2)
        if data.startswith('"'):
            current[name] = re.sub(r"\\(.)", r"\1", data[1:-1])
        elif data.startswith("dword:"):
            current[name] = int(data[6:], 16)
        else:
            current[name] = data
    return keys


class InstallerCase(harness.TestCase):
    needs = SHIPPED

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.skip_reason is None and not shutil.which("makensis"):
            cls.skip_reason = "makensis is not installed (Debian: nsis)"
        if cls.skip_reason is None:
            cls.setup_exe = build_installer(harness.WORK / "installer")

    # -- helpers

    def reg_export(self, key):
        """The key and its subkeys as {key: {name: value}}, or None when the key does not exist."""
        out = self.wine.host_path(r"C:\xl-export.reg")
        status, _, _ = self.wine.wine("reg", "export", key, r"C:\xl-export.reg", "/y", check=False)
        if status != 0:
            return None
        try:
            return parse_reg_export(out.read_bytes().decode("utf-16"))
        finally:
            out.unlink()

    def files(self):
        """Every path under C: (relative), to compare before and after."""
        found = set()
        for root, dirs, names in os.walk(self.wine.drive_c):
            for name in dirs + names:
                found.add(os.path.relpath(os.path.join(root, name), self.wine.drive_c))
        return found

    def processes(self):
        """(Linux pid, command line) of the Windows processes of this prefix."""
        found = []
        marker = f"WINEPREFIX={self.wine.path}".encode()
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if marker not in f.read().split(b"\0"):
                        continue
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    found.append((int(pid), f.read().replace(b"\0", b" ").decode("utf-8", "replace").strip()))
            except OSError:
                pass
        return found

    def install(self, *switches):
        self.wine.install(r"C:\setup", {"xiuling-setup.exe": self.setup_exe})
        status, _, err = self.wine.wine(r"C:\setup\xiuling-setup.exe", "/S", *switches, check=False)
        self.assertEqual(status, 0, f"setup.exe /S failed: {err[-500:]}")

    def uninstall(self):
        """Runs the registered quiet uninstall command as Windows would and waits for the uninstaller to finish:
        uninstall.exe copies itself to %TEMP%, starts the copy on the install folder and returns at once. Windows
        does not look at that first process's exit status, and neither does this: what counts is that the copy ran
        (it deletes uninstall.exe) and has ended. Wine's errors of the run go into the failure message."""
        command = self.reg_export(UNINSTALL_KEY)[UNINSTALL_KEY.replace("HKLM", "HKEY_LOCAL_MACHINE")]
        exe, args = re.match(r'^"([^"]+)"\s*(.*)$', command["QuietUninstallString"]).groups()
        self.assertEqual(args, "/S")
        env = dict(self.wine.env, WINEDEBUG="err+all,fixme-all")
        status, _, err = harness.run_quiet(["wine", exe, "/S"], env=env, check=False)
        started = self.wine.host_path(exe)

        def uninstallers():
            return [cmd for _, cmd in self.processes() if "uninstall.exe" in cmd.lower() or "~nsu" in cmd.lower()]

        # The copy in %TEMP% may not be listed yet when the first process returns; it has started once the
        # uninstall.exe it deletes is gone, and it has ended once no uninstaller process is left.
        deadline = time.monotonic() + 60
        while started.exists() or uninstallers():
            if time.monotonic() > deadline:
                self.fail(f"the uninstall did not end within 60 s (uninstall.exe /S exited with {status}; "
                          f"running: {uninstallers()}): {err[-1500:]}")
            time.sleep(0.05)

    def install_dir(self):
        return self.wine.host_path(INSTALL_DIR)

    def start_menu(self):
        return self.wine.host_path(r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs") / PRODUCT

    def pending_deletions(self):
        """Files Windows deletes at the next restart (PendingFileRenameOperations), as C: paths."""
        key = r"HKLM\System\CurrentControlSet\Control\Session Manager"
        status, out, _ = self.wine.wine("reg", "query", key, "/v", "PendingFileRenameOperations", check=False)
        if status != 0:
            return []
        data = out.split("REG_MULTI_SZ", 1)[1].strip()
        return [p[4:] for p in data.split("\\0") if p.startswith("\\??\\")]


class InstallRunUninstall(InstallerCase):
    def test_install_start_and_uninstall_leave_the_machine_as_it_was(self):
        # Snapshots of everything the installer may touch: the files of C: and the machine's software keys.
        self.wine.install(r"C:\setup", {"xiuling-setup.exe": self.setup_exe})
        files_before = self.files()
        software_before = self.reg_export(r"HKLM\Software")
        user_before = self.reg_export(r"HKCU\Software")

        self.install()
        folder = self.install_dir()
        self.assertEqual(sorted(p.name for p in folder.iterdir()), sorted(SHIPPED + ("uninstall.exe",)))
        for name in SHIPPED:
            self.assertEqual((folder / name).read_bytes(), harness.built_file(name).read_bytes(), name)

        shortcuts = {p.name: p.read_bytes() for p in self.start_menu().iterdir()}
        self.assertEqual(sorted(shortcuts), sorted([f"{PRODUCT}.lnk", f"卸载{PRODUCT}.lnk"]))
        for name, target in [(f"{PRODUCT}.lnk", "xiuling.exe"), (f"卸载{PRODUCT}.lnk", "uninstall.exe")]:
            self.assertTrue(target.encode() in shortcuts[name] or target.encode("utf-16-le") in shortcuts[name],
                            f"{name} does not point at {target}")

        values = self.reg_export(UNINSTALL_KEY)[UNINSTALL_KEY.replace("HKLM", "HKEY_LOCAL_MACHINE")]
        self.assertEqual(values["DisplayName"], PRODUCT)
        self.assertEqual(values["DisplayVersion"], "1.0")
        self.assertEqual(values["Publisher"], "岫灵安全中心")
        self.assertEqual(values["InstallLocation"], INSTALL_DIR)
        self.assertEqual(values["DisplayIcon"], INSTALL_DIR + r"\xiuling.exe")
        self.assertEqual(values["UninstallString"], f'"{INSTALL_DIR}\\uninstall.exe"')
        self.assertEqual(values["QuietUninstallString"], f'"{INSTALL_DIR}\\uninstall.exe" /S')
        self.assertEqual((values["NoModify"], values["NoRepair"]), (1, 1))
        size_kb = sum(p.stat().st_size for p in folder.iterdir()) / 1024
        self.assertAlmostEqual(values["EstimatedSize"], size_kb, delta=8)

        # The installed program starts from Program Files, shows its window and ends cleanly.
        program = self.launch(INSTALL_DIR + r"\xiuling.exe")
        window = program.wait_window(timeout=60)
        self.assertEqual(window["title"], harness.MAIN_TITLE)
        self.assertEqual(program.close(), 0)

        self.uninstall()
        self.assertFalse(folder.exists() and sorted(p.name for p in folder.iterdir()), "left in the install folder")
        self.assertFalse(folder.exists(), "the install folder is left")
        self.assertFalse(self.start_menu().exists(), "the Start-menu folder is left")
        self.assertIsNone(self.reg_export(UNINSTALL_KEY))
        self.assertIsNone(self.reg_export(APP_KEY))
        self.assertEqual(self.reg_export(r"HKLM\Software"), software_before)
        # Wine keeps its own volatile settings under HKCU\Software\Wine; nothing else there may change.
        user_after = self.reg_export(r"HKCU\Software")
        strip = lambda keys: {k: v for k, v in keys.items() if not k.startswith(r"HKEY_CURRENT_USER\Software\Wine")}
        self.assertEqual(strip(user_after), strip(user_before))

        # The uninstaller's own copy in %TEMP% cannot delete itself while it runs: Windows removes it at the
        # next restart. Anything else new under C: is a leftover.
        pending = {p.lower() for p in self.pending_deletions()}
        new = sorted(self.files() - files_before)
        leftovers = [p for p in new if ("c:\\" + p.replace("/", "\\")).lower() not in pending]
        self.assertEqual(leftovers, [], "files left behind")


class ChosenFolder(InstallerCase):
    def test_d_chooses_the_folder_and_the_silent_uninstall_empties_it(self):
        # No blank in it: Wine quotes an argument with one, and /D= must come unquoted (on Windows one types
        # /D=C:\Some Folder as it is, last on the line).
        folder_name = r"C:\Tools\岫灵助手"
        self.install(f"/D={folder_name}")
        folder = self.wine.host_path(folder_name)
        self.assertEqual(sorted(p.name for p in folder.iterdir()), sorted(SHIPPED + ("uninstall.exe",)))
        self.assertFalse(self.install_dir().exists(), "installed into Program Files as well")
        values = self.reg_export(UNINSTALL_KEY)[UNINSTALL_KEY.replace("HKLM", "HKEY_LOCAL_MACHINE")]
        self.assertEqual(values["InstallLocation"], folder_name)
        self.assertEqual(values["QuietUninstallString"], f'"{folder_name}\\uninstall.exe" /S')

        program = self.launch(folder_name + r"\xiuling.exe")
        self.assertEqual(program.wait_window(timeout=60)["title"], harness.MAIN_TITLE)
        self.assertEqual(program.close(), 0)
        status, out, _ = self.wine.wine(folder_name + r"\xiuling-cli.exe", "--version", check=False)
        self.assertEqual((status, out.strip()), (0, "xiuling-cli 1.0"))

        self.uninstall()
        self.assertFalse(folder.exists(), "the chosen folder is left")
        self.assertTrue(folder.parent.exists(), "the folder above the chosen one went too")
        self.assertIsNone(self.reg_export(UNINSTALL_KEY))


class EditedListIsKept(InstallerCase):
    def setUp(self):
        super().setUp()
        self.addCleanup(shutil.rmtree, self.install_dir(), True)  # a kept list would change the next test

    def test_a_list_edited_after_install_survives_uninstall_and_reinstall(self):
        self.install()
        listfile = self.install_dir() / "filelist.edb"
        edited = listfile.read_bytes() + "C:\\用户自己加的\\*.tmp\r\n".encode("gbk")
        time.sleep(0.1)  # a different modification time from the one installed, on any file system
        listfile.write_bytes(edited)

        self.uninstall()
        self.assertEqual(sorted(p.name for p in self.install_dir().iterdir()), ["filelist.edb"])
        self.assertEqual(listfile.read_bytes(), edited)
        self.assertIsNone(self.reg_export(UNINSTALL_KEY))
        self.assertIsNone(self.reg_export(APP_KEY))
        self.assertFalse(self.start_menu().exists())

        # Installing again keeps the user's list, and so does the next uninstall.
        self.install()
        self.assertEqual(listfile.read_bytes(), edited)
        self.uninstall()
        self.assertEqual(listfile.read_bytes(), edited)
        self.assertIsNone(self.reg_export(APP_KEY))

    def test_an_unedited_list_goes_with_the_program(self):
        self.install()
        self.uninstall()
        self.assertFalse(self.install_dir().exists())


class AdministratorSettingsStay(InstallerCase):
    def test_the_trusted_update_signers_survive_uninstall(self):
        signers = APP_KEY + r"\TrustedUpdateSigners"
        self.install()
        self.wine.wine("reg", "add", signers, "/v", "AB:CD", "/t", "REG_SZ", "/d", "测试签名者", "/f")
        self.uninstall()
        keys = self.reg_export(APP_KEY)
        self.assertEqual(keys, {APP_KEY.replace("HKLM", "HKEY_LOCAL_MACHINE"): {},
                                signers.replace("HKLM", "HKEY_LOCAL_MACHINE"): {"AB:CD": "测试签名者"}})


if __name__ == "__main__":
    harness.main()
