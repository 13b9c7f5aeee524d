"""Authenticode signing for the download tests: a throw-away code-signing certificate made with openssl at test
time, and osslsigncode to sign (WINE.md: Wine's WinVerifyTrust accepts such a signature, an unsigned file gives
TRUST_E_NOSIGNATURE and a file changed after signing TRUST_E_BAD_DIGEST)."""

import shutil
import subprocess
from pathlib import Path


def missing():
    for tool in ("openssl", "osslsigncode"):
        if not shutil.which(tool):
            return f"{tool} is not installed (Debian: openssl osslsigncode)"
    return None


def _run(args):
    subprocess.run(args, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE, timeout=120)


class Signer:
    """subject: the certificate's subject as openssl writes it; a second signer needs a folder of its own."""

    def __init__(self, folder, subject="/CN=Xiuling Test Patches"):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.key = self.folder / "test-key.pem"
        self.cert = self.folder / "test-cert.pem"
        _run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(self.key),
              "-out", str(self.cert), "-days", "2", "-subj", subject,
              "-addext", "extendedKeyUsage=codeSigning"])

    def thumbprint(self):
        """The certificate's SHA-256 thumbprint as openssl prints it: upper-case pairs joined by colons."""
        out = subprocess.run(["openssl", "x509", "-in", str(self.cert), "-noout", "-fingerprint", "-sha256"],
                             check=True, capture_output=True, text=True, timeout=60).stdout
        return out.strip().split("=", 1)[1]

    def sign(self, source, target, name="Test patch"):
        """name: the description the signature carries (another name gives other signed bytes)."""
        target = Path(target)
        target.unlink(missing_ok=True)
        _run(["osslsigncode", "sign", "-certs", str(self.cert), "-key", str(self.key), "-n", name,
              "-h", "sha256", "-in", str(source), "-out", str(target)])
        return target.read_bytes()


def tampered(signed):
    """The signed bytes with one byte of the program changed after signing (the signature stays)."""
    data = bytearray(signed)
    data[0x400] ^= 0xFF
    return bytes(data)
