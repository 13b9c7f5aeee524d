"""The MSI under Wine's msiexec: built from this build with wixl (packaging/build-msi.py), installed and removed
silently as Group Policy, Intune or Configuration Manager would (/qn), upgraded in place by a newer package, and
the installed program started. Removal leaves nothing behind but a clean-up list the user has edited."""

import shutil
import sys

import harness
import test_installer
from test_installer import APP_KEY, INSTALL_DIR, PRODUCT, SHIPPED

REPO = harness.REPO
sys.path.insert(0, str(REPO / "packaging"))
build_msi = __import__("build-msi")

UNINSTALL_ROOT = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"


def actions_library():
    """The MSI's custom-action library, built beside the installers (build/windows/packaging)."""
    return harness.BUILD / "packaging" / "msi-list-actions.dll"


def build_package(out, version=None):
    """The MSI of this build (optionally under another version), from the files staged as the build has them."""
    stage = out.parent / "msi-stage"
    shutil.rmtree(stage, ignore_errors=True)
    stage.mkdir(parents=True)
    for name in SHIPPED:
        shutil.copyfile(harness.built_file(name), stage / name)
    command = [sys.executable, str(REPO / "packaging" / "build-msi.py"), str(stage), str(actions_library()), str(out)]
    harness.run_quiet(command + (["--version", version] if version else []), timeout=300)
    return out


def registry_changes(before, after):
    """Keys added, removed or changed between two exports. Empty keys Windows Installer keeps for its own
    bookkeeping (its folders of products and components, which stay once made) are no leftover of ours."""
    changes = []
    for key in sorted(set(before) | set(after)):
        if before.get(key) == after.get(key):
            continue
        if key not in before and not after[key] and "\\Installer" in key:
            continue
        changes.append((key, before.get(key), after.get(key)))
    return changes


class MsiCase(test_installer.InstallerCase):
    @classmethod
    def setUpClass(cls):
        harness.TestCase.setUpClass.__func__(cls)
        if cls.skip_reason is None:
            missing = [tool for tool in ("wixl", "msibuild") if not shutil.which(tool)]
            if missing:
                cls.skip_reason = f"{', '.join(missing)} not installed (Debian: wixl, msitools)"
            elif not actions_library().exists():
                cls.skip_reason = f"{actions_library()} is not built"
        if cls.skip_reason is None:
            cls.msi = build_package(harness.WORK / "msi" / "xiuling.msi")
            cls.version = build_msi.project_version()
            cls.code = "{" + build_msi.product_code(cls.version) + "}"

    def msiexec(self, *args):
        """msiexec /qn with a verbose log: (exit status, the log's tail and Wine's errors)."""
        log = self.wine.host_path(r"C:\setup\msiexec.log")
        status, _, err = self.wine.wine("msiexec", *args, "/qn", "/l*v", r"C:\setup\msiexec.log", check=False)
        text = log.read_bytes().decode("utf-16", "replace") if log.exists() else ""
        return status, (text[-3000:] + err[-800:])

    def install_msi(self, msi=None):
        self.wine.install(r"C:\setup", {"xiuling.msi": msi or self.msi})
        status, log = self.msiexec("/i", r"C:\setup\xiuling.msi")
        self.assertEqual(status, 0, f"msiexec /i failed: {log}")

    def remove_msi(self, code=None):
        status, log = self.msiexec("/x", code or self.code)
        self.assertEqual(status, 0, f"msiexec /x failed: {log}")

    def entry(self, code=None):
        """The package's entry in "Programs and Features", or None."""
        key = f"{UNINSTALL_ROOT}\\{code or self.code}"
        keys = self.reg_export(key)
        return None if keys is None else keys[key.replace("HKLM", "HKEY_LOCAL_MACHINE")]

    def start_menu(self):
        """The program's Start-menu folder. A per-machine package puts it in the all-users menu on Windows; Wine's
        msi resolves the menu folder per user whatever ALLUSERS says, so there it lands in the user's menu."""
        user_menus = self.wine.drive_c.glob(f"users/*/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/{PRODUCT}")
        return next(user_menus, None) or super().start_menu()

    def shortcut(self):
        return self.start_menu() / f"{PRODUCT}.lnk"


class MsiInstallRunRemove(MsiCase):
    def test_install_start_and_remove_leave_the_machine_as_it_was(self):
        self.wine.install(r"C:\setup", {"xiuling.msi": self.msi})
        files_before = self.files()
        software_before = self.reg_export(r"HKLM\Software")

        self.install_msi()
        folder = self.install_dir()
        self.assertEqual(sorted(p.name for p in folder.iterdir()), sorted(SHIPPED))
        for name in SHIPPED:
            self.assertEqual((folder / name).read_bytes(), harness.built_file(name).read_bytes(), name)
        self.assertEqual([p.name for p in self.start_menu().iterdir()], [f"{PRODUCT}.lnk"])
        self.assertIn("xiuling.exe".encode("utf-16-le"), self.shortcut().read_bytes().replace(b"X", b"x"))
        values = self.entry()
        self.assertIsNotNone(values, "no entry in Programs and Features")
        self.assertEqual(values["DisplayName"], PRODUCT)
        self.assertEqual(values["DisplayVersion"], self.version)
        self.assertEqual(values["Publisher"], "岫灵安全中心")
        self.assertEqual(values["InstallLocation"].rstrip("\\"), INSTALL_DIR)

        program = self.launch(INSTALL_DIR + r"\xiuling.exe")
        self.assertEqual(program.wait_window(timeout=60)["title"], harness.MAIN_TITLE)
        self.assertEqual(program.close(), 0)
        status, out, _ = self.wine.wine(INSTALL_DIR + r"\xiuling-cli.exe", "--version", check=False)
        self.assertEqual((status, out.strip()), (0, f"xiuling-cli {self.version}"))

        self.remove_msi()
        self.assertFalse(folder.exists(), "the install folder is left")
        self.assertFalse(self.start_menu().exists(), "the Start-menu folder is left")
        self.assertIsNone(self.entry())
        self.assertIsNone(self.reg_export(APP_KEY))
        self.assertEqual(registry_changes(software_before, self.reg_export(r"HKLM\Software")), [])
        # Windows Installer's own package cache folder stays (empty), as on every Windows; the log is ours.
        installer_cache = self.wine.host_path(r"C:\windows\Installer")
        self.assertEqual(list(installer_cache.iterdir()), [], "a cached package is left")
        new = self.files() - files_before - {"windows/Installer", "setup/msiexec.log"}
        self.assertEqual(sorted(new), [], "files left behind")


class MsiChosenFolder(MsiCase):
    def test_installdir_chooses_the_folder_and_removal_empties_it(self):
        folder_name = r"C:\Tools\Xiuling"
        self.wine.install(r"C:\setup", {"xiuling.msi": self.msi})
        status, log = self.msiexec("/i", r"C:\setup\xiuling.msi", f"INSTALLDIR={folder_name}")
        self.assertEqual(status, 0, log)
        folder = self.wine.host_path(folder_name)
        self.assertEqual(sorted(p.name for p in folder.iterdir()), sorted(SHIPPED))
        self.assertFalse(self.install_dir().exists(), "installed into Program Files as well")
        self.assertEqual(self.entry()["InstallLocation"].rstrip("\\"), folder_name)
        (folder / "filelist.edb").write_bytes((folder / "filelist.edb").read_bytes() + b"C:\\x\\*.tmp\r\n")

        self.remove_msi()
        self.assertEqual(sorted(p.name for p in folder.iterdir()), ["filelist.edb"], "the edited list is not kept")
        self.assertIsNone(self.entry())


class MsiEditedListIsKept(MsiCase):
    def setUp(self):
        super().setUp()
        self.addCleanup(shutil.rmtree, self.install_dir(), True)  # a kept list would change the next test

    def edit_list(self):
        listfile = self.install_dir() / "filelist.edb"
        edited = listfile.read_bytes() + "C:\\用户自己加的\\*.tmp\r\n".encode("gbk")
        listfile.write_bytes(edited)
        return listfile, edited

    def test_an_edited_list_survives_removal_and_reinstall(self):
        self.install_msi()
        listfile, edited = self.edit_list()
        self.remove_msi()
        self.assertEqual(sorted(p.name for p in self.install_dir().iterdir()), ["filelist.edb"])
        self.assertEqual(listfile.read_bytes(), edited)
        self.assertIsNone(self.entry())
        self.assertFalse(self.start_menu().exists())

        self.install_msi()
        self.assertEqual(listfile.read_bytes(), edited)
        self.remove_msi()
        self.assertEqual(listfile.read_bytes(), edited)

    def test_an_unedited_list_goes_with_the_program(self):
        self.install_msi()
        self.remove_msi()
        self.assertFalse(self.install_dir().exists())

    def test_a_newer_package_upgrades_in_place_and_keeps_the_edited_list(self):
        newer = build_package(harness.WORK / "msi-next" / "xiuling.msi", version="99.0")
        newer_code = "{" + build_msi.product_code("99.0") + "}"
        self.install_msi()
        listfile, edited = self.edit_list()

        self.install_msi(newer)
        self.assertIsNone(self.entry(), "the older version is still registered")
        self.assertEqual(self.entry(newer_code)["DisplayVersion"], "99.0")
        self.assertEqual(sorted(p.name for p in self.install_dir().iterdir()), sorted(SHIPPED))
        self.assertEqual(listfile.read_bytes(), edited)
        self.assertTrue(self.shortcut().exists())

        self.remove_msi(newer_code)
        self.assertEqual(sorted(p.name for p in self.install_dir().iterdir()), ["filelist.edb"])
        self.assertEqual(listfile.read_bytes(), edited)
        self.assertIsNone(self.entry(newer_code))


if __name__ == "__main__":
    harness.main()
