#!/usr/bin/env python3
"""Writes the winget manifest of a build from its installers: packaging/winget/make-manifest.py --setup
xiuling-setup.exe --msi xiuling.msi --out FOLDER [--url URL]

Everything in it that can drift is taken from the build: the version from CMakeLists.txt, the SHA-256 of each
installer from the file as it ships (after signing), the MSI's ProductCode and UpgradeCode from the package
itself (msiinfo). Three files, manifest schema 1.6.0: the version manifest, the default locale (zh-CN) and the
installers. URL is the folder the installers are published in (XL_WINGET_URL; both names are appended)."""

import argparse
import hashlib
import os
import re
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
build_msi = __import__("build-msi")

IDENTIFIER = "Xiuling.Assistant"
SCHEMA = "1.6.0"
LOCALE = "zh-CN"
NSIS_PRODUCT_CODE = "Xiuling"  # the NSIS installer's key under ...\CurrentVersion\Uninstall


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest().upper()


def msi_properties(msi):
    text = subprocess.run(["msiinfo", "export", str(msi), "Property"], check=True, capture_output=True).stdout
    rows = [line.split(b"\t", 1) for line in text.split(b"\r\n")[3:] if b"\t" in line]
    return {name.decode("ascii"): value.decode("gbk", "replace") for name, value in rows}


def header(kind):
    return (f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{kind}.{SCHEMA}.schema.json\n"
            "# Made by packaging/winget/make-manifest.py from the build; do not edit.\n\n")


def quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def manifests(setup, msi, url):
    version = build_msi.project_version()
    properties = msi_properties(msi)
    if properties["ProductVersion"] != version:
        raise SystemExit(f"{msi} is version {properties['ProductVersion']}, the build is {version}")
    base = url.rstrip("/") + "/"
    common = f"PackageIdentifier: {IDENTIFIER}\nPackageVersion: {quote(version)}\n"
    yield f"{IDENTIFIER}.yaml", header("version") + common + (
        f"DefaultLocale: {LOCALE}\nManifestType: version\nManifestVersion: {SCHEMA}\n")
    yield f"{IDENTIFIER}.locale.{LOCALE}.yaml", header("defaultLocale") + common + (
        f"PackageLocale: {LOCALE}\n"
        f"Publisher: {quote(build_msi.MAKER)}\n"
        f"PackageName: {quote(build_msi.PRODUCT)}\n"
        "License: Proprietary\n"
        f"ShortDescription: {quote('系统信息、服务优化、文件清理、图标修复与系统补丁安装，附命令行程序 xiuling-cli.exe。')}\n"
        "Moniker: xiuling\n"
        "ManifestType: defaultLocale\n"
        f"ManifestVersion: {SCHEMA}\n")
    yield f"{IDENTIFIER}.installer.yaml", header("installer") + common + (
        "Scope: machine\n"
        "UpgradeBehavior: install\n"
        "Commands:\n  - xiuling-cli\n"
        "Installers:\n"
        "  - Architecture: x64\n"
        "    InstallerType: nullsoft\n"
        f"    InstallerUrl: {base}xiuling-setup.exe\n"
        f"    InstallerSha256: {sha256(setup)}\n"
        "    ElevationRequirement: elevatesSelf\n"
        "    InstallerSwitches:\n"
        "      Silent: /S\n"
        "      SilentWithProgress: /S\n"
        "      InstallLocation: /D=<INSTALLPATH>\n"
        f"    ProductCode: {NSIS_PRODUCT_CODE}\n"
        "    AppsAndFeaturesEntries:\n"
        f"      - DisplayName: {quote(build_msi.PRODUCT)}\n"
        f"        Publisher: {quote(build_msi.MAKER)}\n"
        f"        DisplayVersion: {quote(version)}\n"
        f"        ProductCode: {NSIS_PRODUCT_CODE}\n"
        "  - Architecture: x64\n"
        "    InstallerType: msi\n"
        f"    InstallerUrl: {base}xiuling.msi\n"
        f"    InstallerSha256: {sha256(msi)}\n"
        "    ElevationRequirement: elevationRequired\n"
        "    InstallerSwitches:\n"
        "      Silent: /qn /norestart\n"
        "      SilentWithProgress: /qb /norestart\n"
        "      InstallLocation: INSTALLDIR=\"<INSTALLPATH>\"\n"
        f"    ProductCode: {quote(properties['ProductCode'])}\n"
        "    AppsAndFeaturesEntries:\n"
        f"      - DisplayName: {quote(build_msi.PRODUCT)}\n"
        f"        Publisher: {quote(build_msi.MAKER)}\n"
        f"        DisplayVersion: {quote(version)}\n"
        f"        ProductCode: {quote(properties['ProductCode'])}\n"
        f"        UpgradeCode: {quote(properties['UpgradeCode'])}\n"
        "ManifestType: installer\n"
        f"ManifestVersion: {SCHEMA}\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--setup", type=Path, required=True)
    parser.add_argument("--msi", type=Path, required=True)
    parser.add_argument("--out", type=Path, required=True)
    parser.add_argument("--url", default=os.environ.get("XL_WINGET_URL", "https://xiuling.example/download/"
                                                        + build_msi.project_version()))
    args = parser.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)
    for old in args.out.glob(f"{IDENTIFIER}*.yaml"):
        old.unlink()
    for name, text in manifests(args.setup, args.msi, args.url):
        (args.out / name).write_text(text, encoding="utf-8", newline="\n")
        print(args.out / name)


if __name__ == "__main__":
    main()
