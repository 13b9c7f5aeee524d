"""Whose files: the window and the console run with SYSTEM's environment, or with another administrator's, on a
machine whose profile list has three people: Wine's own user (signed in: the desktop's user), alice (her hive
loaded, her Documents redirected to a second drive D:, a TEMP of her own) and bob (signed out: no hive). The
profile list and the hives are written into the prefix's registry as Windows keeps them; the process's
environment is set the way SYSTEM's or another account's would be (a batch file for the console, the driver's
own environment for the window)."""

import json

import harness
from harness import ctl

FOLDER = r"C:\xiuling"
CLI = FOLDER + r"\xiuling-cli.exe"
LIST = r"C:\xltest\profiles.edb"
ALICE = "S-1-5-21-7-7-7-1001"
BOB = "S-1-5-21-7-7-7-1002"
PROFILE_LIST = r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList"
SYSTEM_PROFILE = r"C:\windows\system32\config\systemprofile"
ADMIN_PROFILE = r"C:\users\admin"


def environment_of(profile):
    """The per-user variables as the account whose profile this is has them."""
    return {"USERPROFILE": profile, "APPDATA": profile + r"\AppData\Roaming",
            "LOCALAPPDATA": profile + r"\AppData\Local", "TEMP": profile + r"\AppData\Local\Temp",
            "TMP": profile + r"\AppData\Local\Temp"}


def reg_text(value):
    return '"' + value.replace("\\", "\\\\") + '"'


class Profiles(harness.TestCase):
    needs = ("xiuling.exe", "krnln.fnr", "xiuling-cli.exe")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.wine is None:
            return
        files = harness.program_files()
        files["xiuling-cli.exe"] = harness.built_file("xiuling-cli.exe")
        cls.wine.install(FOLDER, files)
        # A second drive for alice's Documents.
        drive_d = cls.wine.path / "drive_d"
        drive_d.mkdir(exist_ok=True)
        link = cls.wine.path / "dosdevices" / "d:"
        if not link.exists():
            link.symlink_to(drive_d)
        cls.me = cls.wine.wine("cmd", "/c", "echo", "%USERPROFILE%")[1].strip()
        cls.my_temp = cls.wine.wine("reg", "query", r"HKCU\Environment", "/v", "TEMP")[1].split("REG_SZ")[-1].strip()
        reg = "\r\n".join([
            "Windows Registry Editor Version 5.00", "",
            f"[{PROFILE_LIST}\\{ALICE}]", '"ProfileImagePath"=' + reg_text(r"C:\users\alice"), "",
            f"[{PROFILE_LIST}\\{BOB}]", '"ProfileImagePath"=' + reg_text(r"C:\users\bob"), "",
            f"[{PROFILE_LIST}\\S-1-5-18]", '"ProfileImagePath"=' + reg_text(SYSTEM_PROFILE), "",
            f"[{PROFILE_LIST}\\S-1-5-21-7-7-7-1003]", '"ProfileImagePath"=' + reg_text("C:\\"), "",
            f"[HKEY_USERS\\{ALICE}\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders]",
            '"Personal"=' + reg_text(r"D:\Docs"), "",
            f"[HKEY_USERS\\{ALICE}\\Environment]", '"TEMP"=' + reg_text(r"C:\users\alice\Temp"), "", ""])
        cls.wine.host_path(r"C:\xltest\profiles.reg").parent.mkdir(parents=True, exist_ok=True)
        cls.wine.host_path(r"C:\xltest\profiles.reg").write_text(reg, encoding="utf-16")
        cls.wine.wine("regedit", "/S", r"C:\xltest\profiles.reg")
        for name, profile in (("as_system", SYSTEM_PROFILE), ("as_admin", ADMIN_PROFILE)):
            lines = ["@echo off"] + [f"set {k}={v}" for k, v in environment_of(profile).items()]
            lines += [CLI + " %*", "exit /b %errorlevel%", ""]
            cls.wine.host_path(rf"C:\xltest\{name}.bat").write_text("\r\n".join(lines), encoding="ascii")

    def make(self, path, size=1):
        host = self.wine.host_path(path) if path.upper().startswith("C:") else \
            self.wine.path / "drive_d" / path[3:].replace("\\", "/")
        host.parent.mkdir(parents=True, exist_ok=True)
        host.write_bytes(b"x" * size)
        return host

    def write_list(self, lines):
        self.wine.host_path(LIST).write_text("\n".join(lines) + "\n", encoding="utf-8-sig")

    def cli(self, script, *args):
        status, out, err = self.wine.wine("cmd", "/c", rf"C:\xltest\{script}.bat", *args, "--list", LIST, "--json",
                                          timeout=180, check=False)
        try:
            document = json.loads(out[out.index("{"):])
        except ValueError:
            self.fail(f"{args}: no JSON document (exit {status}): {out!r} {err!r}")
        return status, document

    def test_as_system_every_profiles_temp_goes_and_their_documents_stay(self):
        temps = {self.me: self.my_temp + r"\xl-me.tmp",
                 r"C:\users\alice": r"C:\users\alice\Temp\xl-alice.tmp",
                 r"C:\users\bob": r"C:\users\bob\AppData\Local\Temp\xl-bob.tmp"}
        gone = [self.make(path, 10) for path in temps.values()]
        kept = [self.make(p) for p in (r"C:\users\alice\Desktop\keep.txt", r"C:\users\bob\Documents\keep.txt",
                                       r"D:\Docs\keep.txt", r"C:\users\Public\Documents\keep.txt",
                                       r"C:\users\bob\AppData\Roaming\Microsoft\Protect\key.bin",
                                       r"C:\ProgramData\Xiuling\keep.txt")]
        self.write_list([r"%TEMP%\xl-*.tmp", r"%USERPROFILE%\Desktop\*.*", r"%USERPROFILE%\Documents\*.*",
                         r"D:\Docs\*.*", r"C:\users\Public\Documents\*.*", r"%APPDATA%\Microsoft\Protect\*.*",
                         r"%ProgramData%\Xiuling\*.*"])

        status, preview = self.cli("as_system", "clean", "--all-users", "--dry-run")
        self.assertEqual(status, 0, preview)
        rows = preview["result"]["entries"]
        temp_rows = [r for r in rows if r["path"].endswith(r"\xl-*.tmp")]
        # One row a profile, the path it stands for shown, the profile named; SYSTEM's and the bad entry have none.
        self.assertEqual(sorted(r["path"].lower() for r in temp_rows),
                         sorted((t.rsplit("\\", 1)[0] + r"\xl-*.tmp").lower() for t in temps.values()))
        for row in temp_rows:
            self.assertEqual(row["size"], "1个文件，10 B", row)
            self.assertIsNotNone(row["profile"])
        self.assertIn(ALICE, [r["profile"]["sid"] for r in temp_rows])
        for row in rows:
            if row not in temp_rows:
                self.assertNotIn(row["size"], ("1个文件，1 B",), row)  # nothing kept is counted as going
        self.assertTrue(all(f.exists() for f in gone + kept))

        status, done = self.cli("as_system", "clean", "--all-users")
        self.assertEqual(status, 0, done)
        for f in gone:
            self.assertFalse(f.exists(), f)
        for f in kept:
            self.assertTrue(f.exists(), f)

    def test_the_window_with_another_accounts_environment_cleans_the_desktop_users_temp(self):
        mine = self.make(self.my_temp + r"\xl-window.tmp")
        admins = self.make(ADMIN_PROFILE + r"\AppData\Local\Temp\xl-window.tmp")
        self.write_list([r"%TEMP%\xl-window.tmp"])
        for name, value in environment_of(ADMIN_PROFILE).items():
            self.wine.driver.call("set_env", name, value)
        try:
            p = self.launch(FOLDER + r"\xiuling.exe")
            p.wait_window()
        finally:
            for name in environment_of(ADMIN_PROFILE):
                self.wine.driver.call("set_env", name)
        self.wine.host_path(FOLDER + r"\filelist.edb").write_text(r"%TEMP%\xl-window.tmp" + "\n",
                                                                  encoding="utf-8-sig")
        p.select_page(2)
        p.wait_until(lambda: p.caption(ctl.标签_清理合计).startswith("可释放"), timeout=60, what="the preview")
        self.assertEqual(p.grid(ctl.高级表格1).rows[0][2], "1个文件，1 B")
        p.click(ctl.按钮2)
        p.wait_until(lambda: p.caption(ctl.标签_清理合计).startswith("共释放"), timeout=60, what="the clean-up")
        self.assertFalse(mine.exists())
        self.assertTrue(admins.exists())

        # 所有用户: every profile's row, counted again at once.
        self.make(r"C:\users\bob\AppData\Local\Temp\xl-window.tmp")
        p.click(ctl.选择框_所有用户)
        p.wait_until(lambda: len(p.grid(ctl.高级表格1).rows) == 3 and
                     p.caption(ctl.标签_清理合计).startswith("可释放"), timeout=60, what="a row for each profile")
        rows = p.grid(ctl.高级表格1).rows
        self.assertIn(r"C:\users\bob\AppData\Local\Temp\xl-window.tmp".lower(), [r[0].lower() for r in rows])
        self.assertEqual(p.caption(ctl.标签_清理合计), "可释放 1 B（1个文件）")
        self.assertEqual(p.close(), 0)


if __name__ == "__main__":
    harness.main()
