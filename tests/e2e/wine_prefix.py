"""The one set-up of a Wine prefix for this program, shared by the end-to-end harness and ./run.sh.

Quiet, non-blocking settings: no crash dialog (it would block forever), readable Chinese (SimSun falls back to a
face without Latin glyphs), no 2-second stall when a top-level window hides, window frames drawn by a virtual
desktop (Xvfb has no window manager), and Wine's Marlett font (without it the caption buttons draw as "0 1 r").

    python3 tests/e2e/wine_prefix.py PREFIX [--windowed]

boots PREFIX when it has not been booted and applies the settings; --windowed (a real display with a window
manager) leaves out the virtual desktop and the unmanaged windows. WINEPREFIX and DISPLAY come from the caller's
environment as given; the command ends the prefix's server, so the settings are saved when it returns.
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

SETTINGS = r"""Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"SimSun"="WenQuanYi Micro Hei"
"宋体"="WenQuanYi Micro Hei"
"NSimSun"="WenQuanYi Micro Hei"
"""

# A virtual desktop draws the frames a window manager would; unmanaged windows hide without a stall.
HEADLESS_SETTINGS = r"""
[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1024x768"
"""

WINDOWED_SETTINGS = r"""
[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"=-

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"=-
"""

EXTRA_FONTS = [Path("/usr/share/wine/fonts/marlett.ttf")]


def settings(windowed=False):
    return SETTINGS + (WINDOWED_SETTINGS if windowed else HEADLESS_SETTINGS)


def prepare(prefix, env, run, windowed=False):
    """Boots `prefix` unless it has been booted, applies the settings and copies the fonts. `run(args, env)` runs
    one command and raises when it fails; the caller ends the prefix's server afterwards."""
    prefix = Path(prefix)
    if not (prefix / "system.reg").exists():
        prefix.mkdir(parents=True, exist_ok=True)
        run(["wine", "wineboot", "-i"], env)
    reg = prefix / "xl-settings.reg"
    # regedit takes a UTF-16 file with a byte-order mark, which keeps the Chinese value names intact.
    reg.write_bytes(settings(windowed).replace("\n", "\r\n").encode("utf-16"))
    run(["wine", "regedit", "/S", str(reg)], env)
    fonts = prefix / "drive_c" / "windows" / "Fonts"
    for font in EXTRA_FONTS:
        if font.exists() and not (fonts / font.name).exists():
            shutil.copyfile(font, fonts / font.name)


def _run(args, env):
    subprocess.run(args, env=env, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)


def main(argv):
    if len(argv) not in (2, 3) or (len(argv) == 3 and argv[2] != "--windowed"):
        print(__doc__.strip().splitlines()[-6], file=sys.stderr)
        return 2
    env = dict(os.environ, WINEPREFIX=str(Path(argv[1]).resolve()))
    try:
        prepare(argv[1], env, _run, windowed=len(argv) == 3)
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60, check=False)
        subprocess.run(["wineserver", "-w"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60, check=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
