"""What ships, as the packaging script makes it: the winget manifest checked against the installers it names,
and signing with a certificate the builder supplies (a throw-away root and code-signing certificate made here
with openssl, the root trusted in the prefix): every shipped file verifies, installed or not, and a file changed
after signing does not."""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import unittest

import harness
import test_installer
import test_msi
from test_installer import SHIPPED

REPO = harness.REPO
sys.path.insert(0, str(REPO / "packaging"))
build_msi = __import__("build-msi")
SIGNED_FILES = ("xiuling.exe", "krnln.fnr", "xiuling-cli.exe")  # the list is data, and stays unsigned


def tools_missing(*tools):
    missing = [tool for tool in tools if not shutil.which(tool)]
    return f"not installed: {', '.join(missing)}" if missing else None


def build_packages(out, env=None):
    """Both installers and the manifest of this build's files into `out`, by the packaging script."""
    shutil.rmtree(out, ignore_errors=True)
    stage = out / "bin"
    stage.mkdir(parents=True)
    for name in SHIPPED:
        shutil.copyfile(harness.built_file(name), stage / name)
    harness.run_quiet(["bash", str(REPO / "packaging" / "build-installer.sh"), str(stage), str(out),
                       str(test_msi.actions_library())], env=env, timeout=600)


def load_yaml(path):
    import yaml  # Debian: python3-yaml
    return yaml.safe_load(path.read_text(encoding="utf-8"))


class WingetManifest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.skip_reason = harness.missing(*SHIPPED) or tools_missing("makensis", "wixl", "msibuild", "msiinfo")
        if cls.skip_reason is None and not test_msi.actions_library().exists():
            cls.skip_reason = f"{test_msi.actions_library()} is not built"
        if cls.skip_reason is None:
            cls.out = harness.WORK / "packages"
            build_packages(cls.out)

    def setUp(self):
        if self.skip_reason:
            if os.environ.get("XL_E2E_STRICT"):
                self.fail(self.skip_reason)
            self.skipTest(self.skip_reason)

    def test_the_manifest_names_the_installers_as_built(self):
        folder = self.out / "winget"
        version = build_msi.project_version()
        manifests = {p.name: load_yaml(p) for p in folder.glob("*.yaml")}
        identifier = "Xiuling.Assistant"
        self.assertEqual(sorted(manifests), sorted([f"{identifier}.yaml", f"{identifier}.installer.yaml",
                                                    f"{identifier}.locale.zh-CN.yaml"]))
        kinds = {m["ManifestType"]: m for m in manifests.values()}
        self.assertEqual(sorted(kinds), ["defaultLocale", "installer", "version"])
        for manifest in manifests.values():
            self.assertEqual(manifest["PackageIdentifier"], identifier)
            self.assertEqual(manifest["PackageVersion"], version)
            self.assertRegex(manifest["ManifestVersion"], r"^1\.(6|[7-9]|1\d)\.\d+$")
        self.assertEqual(kinds["version"]["DefaultLocale"], kinds["defaultLocale"]["PackageLocale"])
        self.assertEqual(kinds["defaultLocale"]["PackageName"], "岫灵助手")

        installers = {i["InstallerType"]: i for i in kinds["installer"]["Installers"]}
        self.assertEqual(sorted(installers), ["msi", "nullsoft"])
        files = {"nullsoft": self.out / "xiuling-setup.exe", "msi": self.out / "xiuling.msi"}
        for kind, entry in installers.items():
            with self.subTest(kind):
                self.assertEqual(entry["InstallerUrl"].rsplit("/", 1)[1], files[kind].name)
                self.assertEqual(entry["InstallerSha256"], hashlib.sha256(files[kind].read_bytes()).hexdigest().upper())
                self.assertEqual(entry["Architecture"], "x64")
                self.assertTrue(entry["InstallerSwitches"]["Silent"])
                self.assertEqual(entry["AppsAndFeaturesEntries"][0]["DisplayVersion"], version)
                self.assertEqual(entry["AppsAndFeaturesEntries"][0]["ProductCode"], entry["ProductCode"])
        self.assertEqual(installers["nullsoft"]["InstallerSwitches"]["Silent"], "/S")
        self.assertEqual(installers["nullsoft"]["ProductCode"], "Xiuling")  # the NSIS installer's Uninstall key
        self.assertIn("/qn", installers["msi"]["InstallerSwitches"]["Silent"])
        properties = msi_properties(files["msi"])
        self.assertEqual(installers["msi"]["ProductCode"], properties["ProductCode"])
        self.assertEqual(installers["msi"]["AppsAndFeaturesEntries"][0]["UpgradeCode"], properties["UpgradeCode"])
        self.assertEqual(properties["ProductVersion"], version)
        self.assertEqual(kinds["installer"]["UpgradeBehavior"], "install")
        self.assertEqual(kinds["installer"]["Scope"], "machine")


def msi_properties(msi):
    text = subprocess.run(["msiinfo", "export", str(msi), "Property"], check=True, capture_output=True).stdout
    return {k.decode(): v.decode("gbk", "replace") for k, v in
            (line.split(b"\t", 1) for line in text.split(b"\r\n")[3:] if b"\t" in line)}


class TestCertificates:
    """A root certificate authority and a code-signing certificate it issued, and the PFX a builder would hand
    to the packaging script (password in a file)."""

    def __init__(self, folder):
        self.folder = folder
        folder.mkdir(parents=True, exist_ok=True)

        def openssl(*args):
            subprocess.run(["openssl", *map(str, args)], check=True, capture_output=True, cwd=folder, timeout=60)

        (folder / "leaf.ext").write_text("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                                         "extendedKeyUsage=codeSigning\n")
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root-key.pem", "-out", "root.pem",
                "-days", "2", "-subj", "/CN=Xiuling Test Root", "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "signer-key.pem", "-out", "signer.csr",
                "-subj", "/O=岫灵安全中心/CN=Xiuling Test Signer", "-utf8")
        openssl("x509", "-req", "-in", "signer.csr", "-CA", "root.pem", "-CAkey", "root-key.pem",
                "-CAcreateserial", "-out", "signer.pem", "-days", "2", "-extfile", "leaf.ext")
        self.password = folder / "password.txt"
        self.password.write_text("test-pass\n")
        openssl("pkcs12", "-export", "-inkey", "signer-key.pem", "-in", "signer.pem", "-certfile", "root.pem",
                "-out", "signer.pfx", "-passout", "file:password.txt")
        self.root = folder / "root.pem"
        self.pfx = folder / "signer.pfx"

    def root_der(self):
        return subprocess.run(["openssl", "x509", "-in", str(self.root), "-outform", "DER"], check=True,
                              capture_output=True, timeout=60).stdout

    def signer_thumbprint(self):
        out = subprocess.run(["openssl", "x509", "-in", str(self.folder / "signer.pem"), "-noout", "-fingerprint",
                              "-sha256"], check=True, capture_output=True, text=True, timeout=60).stdout
        return out.strip().split("=", 1)[1].replace(":", "")


def verifies(path, root):
    """osslsigncode's verdict on a file's signature against the test root: (ok, its report)."""
    result = subprocess.run(["osslsigncode", "verify", "-CAfile", str(root), "-in", str(path)],
                            capture_output=True, text=True, timeout=120)
    return result.returncode == 0, result.stdout + result.stderr


class SignedPackages(test_installer.InstallerCase):
    @classmethod
    def setUpClass(cls):
        harness.TestCase.setUpClass.__func__(cls)
        if cls.skip_reason is None:
            cls.skip_reason = (tools_missing("makensis", "wixl", "msibuild", "openssl", "osslsigncode")
                               or harness.missing("xl_host_probe.exe"))
        if cls.skip_reason is None and not test_msi.actions_library().exists():
            cls.skip_reason = f"{test_msi.actions_library()} is not built"
        if cls.skip_reason is None:
            cls.certificates = TestCertificates(harness.WORK / "signing")
            cls.out = harness.WORK / "signed-packages"
            env = dict(os.environ, XL_SIGN_PFX=str(cls.certificates.pfx),
                       XL_SIGN_PASSWORD_FILE=str(cls.certificates.password))
            build_packages(cls.out, env)

    def trust_root(self):
        """The test root in the machine's Root store, as an administrator's certificate import puts it: the
        certificate under its SHA-1 name, stored as Windows serialises a certificate (its DER as property 32)."""
        der = self.certificates.root_der()
        name = hashlib.sha1(der).hexdigest().upper()
        blob = (32).to_bytes(4, "little") + (1).to_bytes(4, "little") + len(der).to_bytes(4, "little") + der
        key = rf"HKLM\Software\Microsoft\SystemCertificates\Root\Certificates\{name}"
        self.wine.wine("reg", "add", key, "/v", "Blob", "/t", "REG_BINARY", "/d", blob.hex(), "/f")

    def probe(self, *paths):
        """The program's own signature check (the one it runs before an update's installer) on each C: path."""
        self.wine.install(r"C:\probe", {n: harness.built_file(n) for n in ("krnln.fnr", "xl_host_probe.exe")})
        status, out, err = self.wine.wine(r"C:\probe\xl_host_probe.exe", "signatures", *paths, check=False)
        seen = dict(line.split("=", 1) for line in out.replace("\r", "").splitlines() if "=" in line)
        return [(int(seen.get(f"status{i}", "-1")), seen.get(f"signer{i}"), seen.get(f"thumbprint{i}"))
                for i in range(len(paths))]

    def test_every_shipped_file_verifies_and_a_changed_one_does_not(self):
        self.trust_root()
        root = self.certificates.root
        thumbprint = self.certificates.signer_thumbprint()
        setup, msi = self.out / "xiuling-setup.exe", self.out / "xiuling.msi"

        # The installers themselves, and the manifest names them as signed.
        for package in (setup, msi):
            ok, report = verifies(package, root)
            self.assertTrue(ok, f"{package.name}: {report}")
        manifest = load_yaml(self.out / "winget" / "Xiuling.Assistant.installer.yaml")
        self.assertEqual({i["InstallerSha256"] for i in manifest["Installers"]},
                         {hashlib.sha256(p.read_bytes()).hexdigest().upper() for p in (setup, msi)})
        # The MSI's custom action, which runs as the system, is signed inside the package.
        action = self.out / "msi-list-actions.dll"
        action.write_bytes(subprocess.run(["msiinfo", "extract", str(msi), "Binary.ListActions"], check=True,
                                          capture_output=True, timeout=60).stdout)
        ok, report = verifies(action, root)
        action.unlink()
        self.assertTrue(ok, f"the MSI's custom action: {report}")
        # The build's own files stay unsigned: only the staged copies that ship are signed.
        for name in SIGNED_FILES:
            self.assertFalse(verifies(harness.built_file(name), root)[0], f"the build's {name} was signed")
        self.assertEqual(sorted(p.name for p in self.out.iterdir()),
                         ["bin", "winget", "xiuling-setup.exe", "xiuling.msi"], "the output holds something more")

        # What each installer puts on the machine: the MSI under Program Files, NSIS into a folder of its own.
        # The MSI goes first: both remember their folder in the same value, which the MSI would follow.
        self.wine.install(r"C:\setup", {"xiuling.msi": msi})
        status, _, err = self.wine.wine("msiexec", "/i", r"C:\setup\xiuling.msi", "/qn", check=False)
        self.assertEqual(status, 0, err[-800:])
        self.setup_exe = setup
        self.install(r"/D=C:\nsis")
        installed = [rf"C:\nsis\{n}" for n in SIGNED_FILES + ("uninstall.exe",)]
        installed += [rf"C:\Program Files\Xiuling\{n}" for n in SIGNED_FILES]
        for path in installed:
            ok, report = verifies(self.wine.host_path(path), root)
            self.assertTrue(ok, f"{path}: {report}")
        for path, (status, signer, print_) in zip(installed, self.probe(*installed)):
            self.assertEqual((status, signer, print_), (0, "Xiuling Test Signer", thumbprint), path)

        # One byte of the program changed after signing: neither check accepts it.
        changed = self.wine.host_path(r"C:\probe\changed.exe")
        data = bytearray(self.wine.host_path(installed[0]).read_bytes())
        data[0x400] ^= 0xFF
        changed.write_bytes(bytes(data))
        self.assertFalse(verifies(changed, root)[0])
        self.assertEqual(self.probe(r"C:\probe\changed.exe")[0][0], 0x80096010)  # TRUST_E_BAD_DIGEST


if __name__ == "__main__":
    harness.main()
