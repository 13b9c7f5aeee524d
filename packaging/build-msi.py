#!/usr/bin/env python3
"""Builds the MSI from the Windows build with msitools' wixl: packaging/build-msi.py BIN ACTIONS OUT.msi [--version V]

BIN holds xiuling.exe, krnln.fnr, xiuling-cli.exe and filelist.edb; ACTIONS is the custom-action library
(msi-list-actions.dll). The version is the project's (CMakeLists.txt); the ProductCode is derived from it, so the
same version always has the same ProductCode and a new version a new one (what a major upgrade needs), and the
UpgradeCode in xiuling.wxs never changes.

wixl writes no text outside ASCII into the tables and cannot mark a component never-overwritten,
nor place actions exactly; the finishing touches are made here with msibuild, and the result is checked."""

import argparse
import hashlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import uuid
from pathlib import Path

HERE = Path(__file__).resolve().parent
UPGRADE_CODE = uuid.UUID("6F1C8E52-3B7A-4D0E-9A61-2C5B8D7E4F10")  # also in xiuling.wxs: never change it
PRODUCT = "岫灵助手"
MAKER = "岫灵安全中心"
SHIPPED = ("xiuling.exe", "krnln.fnr", "xiuling-cli.exe", "filelist.edb")
CODEPAGE = 936  # the tables' texts are Chinese; Windows Installer reads them in this code page

# Component attributes: 64-bit (256), never overwrite (128): a list already there (the user's) stays as it is.
LIST_COMPONENT_ATTRIBUTES = 256 | 128


def project_version():
    text = (HERE.parent / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(\s*xiuling\b[^)]*\bVERSION\s+([0-9.]+)", text).group(1)


def product_code(version):
    return str(uuid.uuid5(UPGRADE_CODE, f"xiuling {version}")).upper()


def msi_file_hash(path):
    """The four parts of Windows Installer's file hash (MsiGetFileHash): the MD5 digest as four little-endian
    32-bit words."""
    return struct.unpack("<4I", hashlib.md5(Path(path).read_bytes()).digest())


def msibuild(msi, *args):
    subprocess.run(["msibuild", str(msi), *args], check=True)


def sql(msi, query):
    msibuild(msi, "-q", query)


def quote(text):
    return "'" + text.replace("'", "''") + "'"


def build(bin_dir, actions, out, version=None):
    version = version or project_version()
    code = product_code(version)
    list_hash = ",".join(str(n) for n in msi_file_hash(bin_dir / "filelist.edb"))
    out.parent.mkdir(parents=True, exist_ok=True)
    defines = {"Version": version, "ProductCode": code, "ListHash": list_hash}
    command = ["wixl", "-a", "x64", "-o", str(out)]
    for name, value in defines.items():
        command += ["-D", f"{name}={value}"]
    with tempfile.TemporaryDirectory() as tmp:
        # wixl takes sources by names relative to where it runs: the files meet in one folder.
        for name in SHIPPED:
            shutil.copyfile(bin_dir / name, Path(tmp) / name)
        shutil.copyfile(HERE / "xiuling.ico", Path(tmp) / "xiuling.ico")
        shutil.copyfile(actions, Path(tmp) / "msi-list-actions.dll")
        subprocess.run(command + [str(HERE / "xiuling.wxs")], check=True, cwd=tmp)
        force = Path(tmp) / "_ForceCodepage.idt"
        force.write_bytes(f"\r\n\r\n{CODEPAGE}\t_ForceCodepage\r\n".encode("ascii"))
        msibuild(out, "-i", str(force))
    for query in [
        f"UPDATE `Property` SET `Value`={quote(PRODUCT)} WHERE `Property`='ProductName'",
        f"UPDATE `Property` SET `Value`={quote(MAKER)} WHERE `Property`='Manufacturer'",
        f"UPDATE `Directory` SET `DefaultDir`={quote(PRODUCT)} WHERE `Directory`='MenuFolder'",
        f"UPDATE `Shortcut` SET `Name`={quote(PRODUCT)} WHERE `Shortcut`='ProgramShortcut'",
        f"UPDATE `LaunchCondition` SET `Description`={quote('已安装更新版本的' + PRODUCT + '。')} "
        "WHERE `Condition`='NOT WIX_DOWNGRADE_DETECTED'",
        f"UPDATE `Component` SET `Attributes`={LIST_COMPONENT_ATTRIBUTES} WHERE `Component`='CleanupList'",
        "UPDATE `InstallExecuteSequence` SET `Sequence`=1010 WHERE `Action`='SetInstallLocation'",
        # The older version goes first, wholly, then this one installs (wixl places the action at random).
        "UPDATE `InstallExecuteSequence` SET `Sequence`=1410 WHERE `Action`='RemoveExistingProducts'",
        # An edited list steps aside just before the files go and comes back just after.
        "UPDATE `InstallExecuteSequence` SET `Sequence`=1450 WHERE `Action`='SetKeepEditedList'",
        "UPDATE `InstallExecuteSequence` SET `Sequence`=1451 WHERE `Action`='SetRestoreKeptList'",
        "UPDATE `InstallExecuteSequence` SET `Sequence`=3490 WHERE `Action`='KeepEditedList'",
        "UPDATE `InstallExecuteSequence` SET `Sequence`=3510 WHERE `Action`='RestoreKeptList'",
    ]:
        sql(out, query)
    return version, code


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bin", type=Path)
    parser.add_argument("actions", type=Path)
    parser.add_argument("out", type=Path)
    parser.add_argument("--version", help="in place of the project's (a test's next version)")
    args = parser.parse_args()
    version, code = build(args.bin.resolve(), args.actions.resolve(), args.out.resolve(), args.version)
    print(f"{args.out} (version {version}, ProductCode {{{code}}})")


if __name__ == "__main__":
    main()
