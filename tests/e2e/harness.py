"""End-to-end harness: runs the real Windows build under Wine and works it as a user would.

One run shares one Xvfb display and one booted template prefix; each test group (a TestCase class) gets its
own copy of the template and its own driver (xldriver.exe), a Windows console program that stays up and
answers one command per line in a few milliseconds. Every Wine call has a deadline; Xvfb and every wineserver
are stopped by the harness itself and never inherit the caller's stdout or stderr.

Writing a test:

    import harness
    from harness import ctl

    class PatchPage(harness.TestCase):
        def test_scan_button_caption(self):
            p = self.start_program()          # xiuling.exe + krnln.fnr copied to C:\\xiuling, window shown
            p.select_page(4)
            p.wait_caption(ctl.按钮_检测漏洞, "检测系统漏洞")
            self.assertEqual(p.close(), 0)

    if __name__ == "__main__":
        harness.main()

Controls are named as in the code (ctl.按钮1, or the string "按钮1") or given by identifier.
"""

import atexit
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import wine_prefix  # noqa: E402

REPO = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("XL_BUILD_DIR", REPO / "build" / "windows"))
E2E_BIN = BUILD / "e2e"  # xldriver.exe, stand-in kernels, fixture window
WORK = Path(os.environ.get("XL_E2E_WORK", BUILD / "e2e-run"))  # prefixes, logs, screenshots

MAIN_TITLE = "岫灵助手1.0"
WINE_TIMEOUT = 120  # seconds for any one Wine command outside the driver
DEFAULT_WAIT = 15.0  # seconds for conditions in the program (window shown, message box, exit)


# ---- control names ------------------------------------------------------------------------------------------

class Names(dict):
    """Control name -> 32-bit identifier, readable as attributes too: ctl.按钮1 == ctl["按钮1"]."""

    def __getattr__(self, name):
        try:
            return self[name]
        except KeyError:
            raise AttributeError(f"no control named {name!r} in window/definition.h") from None


def parse_control_ids(definition=REPO / "window" / "definition.h"):
    """The `ctl` block of the window definition: the names routines use, with their identifiers."""
    text = Path(definition).read_text(encoding="utf-8")
    block = re.search(r"namespace ctl \{(.*?)\}", text, re.S)
    if not block:
        raise RuntimeError(f"no `namespace ctl` block in {definition}")
    pairs = re.findall(r"ControlId\s+(\S+)\s*=\s*(0x[0-9A-Fa-f]+|\d+)\s*;", block.group(1))
    return Names((name, int(value, 0)) for name, value in pairs)


ctl = parse_control_ids()


def control_id(control):
    """A control given by name or by identifier, as its identifier."""
    if isinstance(control, int):
        return control
    try:
        return ctl[control]
    except KeyError:
        raise KeyError(f"no control named {control!r}; known: {', '.join(ctl)}") from None


def signed32(code):
    """An exit code as Windows reports it (0xFFFFFFFF) as the program's int (-1)."""
    return code - (1 << 32) if code >= 1 << 31 else code


# ---- processes on the Linux side ----------------------------------------------------------------------------

def _quiet(**kw):
    """Popen arguments that keep a process away from our stdio and our signals."""
    kw.setdefault("stdin", subprocess.DEVNULL)
    kw.setdefault("stdout", subprocess.DEVNULL)
    kw.setdefault("stderr", subprocess.DEVNULL)
    kw.setdefault("start_new_session", True)
    return kw


class WineError(RuntimeError):
    pass


def _decode(data):
    """Output of a Linux or Wine command: UTF-16 when it starts with a byte-order mark (wmic writes that to a
    file), else UTF-8."""
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le", "replace")
    return data.decode("utf-8", "replace")


def run_quiet(args, env=None, timeout=WINE_TIMEOUT, check=True):
    """Runs a command with its output in temporary files, not pipes: a Wine command leaves helper processes
    (wineserver, services) that would hold a pipe open and make reading it wait for them. Returns
    (exit status, stdout, stderr)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(args, env=env, **_quiet(stdout=out, stderr=err))
        try:
            status = proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            raise WineError(f"{' '.join(map(str, args))} did not end within {timeout} s") from None
        out.seek(0)
        err.seek(0)
        stdout = _decode(out.read())
        stderr = _decode(err.read())
    if check and status != 0:
        raise WineError(f"{' '.join(map(str, args))} exited with {status}: {stderr.strip()[-2000:]}")
    return status, stdout, stderr


def tool_missing():
    """Why the e2e tests cannot run here, or None."""
    for tool in ("wine", "wineserver", "Xvfb", "import", "convert", "xdotool"):
        if not shutil.which(tool):
            return f"{tool} is not installed (Debian: wine64 xvfb imagemagick xdotool)"
    if not (E2E_BIN / "xldriver.exe").exists():
        return f"{E2E_BIN / 'xldriver.exe'} is not built (cmake --preset windows && cmake --build --preset windows)"
    return None


class Display:
    """An Xvfb server on a display number it picks itself (no clash with other users of the machine)."""

    def __init__(self, size="1024x768x24"):
        read_fd, write_fd = os.pipe()
        try:
            self.proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size, "-nolisten", "tcp", "-ac"],
                **_quiet(pass_fds=(write_fd,)))
        finally:
            os.close(write_fd)
        try:
            number = b""
            deadline = time.monotonic() + 30
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_fd], [], [], left)[0]:
                    raise WineError("Xvfb did not report its display within 30 s")
                chunk = os.read(read_fd, 16)
                if not chunk:
                    raise WineError("Xvfb ended before reporting its display")
                number += chunk
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(read_fd)
        self.name = ":" + number.decode().strip()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def screenshot(self, path, crop=None, settle=5.0):
        """The whole screen, or crop=(left, top, width, height), as a PNG. Waits (up to `settle` seconds)
        until two captures in a row agree, so a page that is still painting is not caught half-drawn."""
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        grab = ["import", "-display", self.name, "-window", "root"]
        if crop:
            left, top, width, height = crop
            grab += ["-crop", f"{width}x{height}+{left}+{top}", "+repage"]
        with tempfile.TemporaryDirectory() as tmp:
            shots = [Path(tmp) / "a.ppm", Path(tmp) / "b.ppm"]
            deadline = time.monotonic() + settle
            run_quiet(grab + [str(shots[0])], timeout=60)
            while True:
                run_quiet(grab + [str(shots[1])], timeout=60)
                if shots[0].read_bytes() == shots[1].read_bytes() or time.monotonic() >= deadline:
                    break
                shots.reverse()
            # No date chunks: the same picture gives the same file.
            run_quiet(["convert", str(shots[1]), "-define", "png:exclude-chunks=date,time", str(path)], timeout=60)
        return path


# ---- Wine prefixes --------------------------------------------------------------------------------------------

# The prefix's settings and fonts: one set-up, shared with ./run.sh (tests/e2e/wine_prefix.py).
PREFIX_SETTINGS = wine_prefix.settings()
EXTRA_FONTS = wine_prefix.EXTRA_FONTS


def wine_env(prefix, display):
    env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
    env.update(WINEPREFIX=str(prefix), WINEDEBUG=os.environ.get("XL_WINEDEBUG", "-all"), DISPLAY=display.name, LANG="C.UTF-8",
               WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    env.pop("WINELOADERNOEXEC", None)
    return env


def stop_wineserver(env):
    """Ends every Wine process of the prefix and waits for its server to go."""
    run_quiet(["wineserver", "-k"], env=env, timeout=30, check=False)
    run_quiet(["wineserver", "-w"], env=env, timeout=30, check=False)


def make_template(path, display):
    """A booted prefix with the quiet settings, made once per run (wineboot takes seconds, a copy does not).
    With XL_E2E_KEEP=1 a complete template from an earlier run with the same settings is used again."""
    stamp = path / "xl-template-ready"
    wanted = PREFIX_SETTINGS + repr(EXTRA_FONTS) + run_quiet(["wine", "--version"], timeout=30)[1]
    if os.environ.get("XL_E2E_KEEP") and stamp.exists() and stamp.read_text(encoding="utf-8") == wanted:
        return path
    if path.exists():
        shutil.rmtree(path)
    path.mkdir(parents=True)
    env = wine_env(path, display)
    try:
        wine_prefix.prepare(path, env, lambda args, env: run_quiet(args, env=env))
        # The registry reaches the files on disk when the server ends; only then can the prefix be copied.
        # Ending it at once (-k) saves it as well, without the server's idle wait.
        stop_wineserver(env)
        stamp.write_text(wanted, encoding="utf-8")
    except BaseException:
        stop_wineserver(env)
        raise
    return path


class Session:
    """The shared part of one run: the display and the template prefix, made on first use."""

    def __init__(self):
        self.display = None
        self.template = None
        self.prefixes = []
        atexit.register(self.stop)

    def start(self):
        if self.display is None:
            shutil.rmtree(WORK / "failures", ignore_errors=True)  # pictures of an earlier run's failures
            self.display = Display()
        if self.template is None:
            self.template = make_template(WORK / "template", self.display)
        return self

    def new_prefix(self, name):
        self.start()
        prefix = Prefix(self, name)
        self.prefixes.append(prefix)
        return prefix

    def stop(self):
        for prefix in list(self.prefixes):
            prefix.close()
        if self.template is not None and not os.environ.get("XL_E2E_KEEP"):
            shutil.rmtree(self.template, ignore_errors=True)
            self.template = None
        if self.display is not None:
            self.display.stop()
            self.display = None


_session = None


def session():
    global _session
    if _session is None:
        _session = Session()
    return _session.start()


class Prefix:
    """A copy of the template for one test group, with its own running wineserver and driver."""

    def __init__(self, sess, name):
        self.session = sess
        self.path = WORK / "prefixes" / f"{re.sub(r'[^A-Za-z0-9_.-]', '_', name)}-{os.getpid()}"
        if self.path.exists():
            shutil.rmtree(self.path)
        self.path.parent.mkdir(parents=True, exist_ok=True)
        run_quiet(["cp", "-a", str(sess.template), str(self.path)], timeout=300)
        self.env = wine_env(self.path, sess.display)
        # A persistent server started by us with no stdio: a server started by the first wine command would
        # inherit that command's stdout.
        run_quiet(["wineserver", "-p"], env=self.env, timeout=30)
        self._driver = None
        self.log = self.path / "driver-stderr.log"
        self._log_seen = 0

    @property
    def drive_c(self):
        return self.path / "drive_c"

    def host_path(self, windows_path):
        """The Linux path of a C: path, e.g. C:\\xiuling\\krnln.fnr."""
        drive, _, rest = windows_path.partition(":")
        if drive.upper() != "C":
            raise ValueError(f"only C: paths live in the prefix: {windows_path}")
        return self.drive_c.joinpath(*[part for part in re.split(r"[\\/]", rest) if part])

    @property
    def driver(self):
        if self._driver is None or not self._driver.alive():
            self._driver = Driver(self.env, self.log)
        return self._driver

    def wine(self, *args, timeout=WINE_TIMEOUT, check=True):
        """Runs a Wine command in this prefix: (status, stdout, stderr)."""
        return run_quiet(["wine", *map(str, args)], env=self.env, timeout=timeout, check=check)

    def install(self, folder=r"C:\xiuling", files=None):
        """Copies files into a C: folder of the prefix; by default what ships: the program, its host library and
        the clean-up list beside them. files: {name in the folder: Linux source path}. Returns the folder's
        Linux path."""
        if files is None:
            files = program_files()
        target = self.host_path(folder)
        target.mkdir(parents=True, exist_ok=True)
        for name, source in files.items():
            shutil.copyfile(source, target / name)
        return target

    def launch(self, exe):
        """Starts a Windows program (a C: path) through the driver, in its own folder."""
        reply = self.driver.call("launch", exe)
        return Program(self, reply["pid"])

    def start_program(self, folder=r"C:\xiuling", timeout=DEFAULT_WAIT):
        """Installs and starts the program and waits for its main window."""
        self.install(folder)
        program = self.launch(folder.rstrip("\\") + r"\xiuling.exe")
        program.wait_window(timeout=timeout)
        return program

    def crash_reports(self):
        """Crash reports Wine wrote since the last call (from the driver's and its children's stderr)."""
        if not self.log.exists():
            return []
        with open(self.log, "rb") as f:
            f.seek(self._log_seen)
            new = f.read()
            self._log_seen = f.tell()
        return [line for line in new.decode("utf-8", "replace").splitlines()
                if "Unhandled exception" in line or "wine: Unhandled" in line]

    def screenshot(self, path, crop=None, settle=5.0):
        return self.session.display.screenshot(path, crop, settle)

    def host_probe(self, scenario):
        """Runs one scenario of xl_host_probe.exe (tests/e2e/host_probe) against the real host library, both copied
        to C:\\probe: (exit status, {key: value} of the lines it printed, stderr)."""
        if not self.host_path(r"C:\probe\xl_host_probe.exe").exists():
            self.install(r"C:\probe", {name: built_file(name) for name in ("krnln.fnr", "xl_host_probe.exe")})
        status, out, err = self.wine(r"C:\probe\xl_host_probe.exe", scenario, check=False)
        seen = dict(line.split("=", 1) for line in out.replace("\r", "").splitlines() if "=" in line)
        return status, seen, err

    def close(self):
        if self in self.session.prefixes:
            self.session.prefixes.remove(self)
        if self._driver is not None:
            self._driver.stop()
            self._driver = None
        stop_wineserver(self.env)
        if not os.environ.get("XL_E2E_KEEP"):
            shutil.rmtree(self.path, ignore_errors=True)


def program_files():
    """What ships in the program's folder: {name: built file}."""
    files = {"xiuling.exe": built_file("xiuling.exe"), "krnln.fnr": built_file("krnln.fnr")}
    beside = files["xiuling.exe"].parent / "filelist.edb"
    if beside.exists():
        files["filelist.edb"] = beside
    return files


def missing(*names):
    """Why a test or benchmark needing these built files cannot run here (a tool or a file is missing), or None."""
    reason = tool_missing()
    for name in names:
        if reason is not None:
            break
        try:
            built_file(name)
        except FileNotFoundError as e:
            reason = str(e)
    return reason


def built_file(name):
    """A file of the Windows build (the program, the host library). XL_PROGRAM_DIR, if set, is looked in
    first (to test binaries built elsewhere)."""
    places = [Path(os.environ["XL_PROGRAM_DIR"])] if os.environ.get("XL_PROGRAM_DIR") else []
    places += [BUILD / "bin", BUILD, E2E_BIN]
    for place in places:
        if (place / name).is_file():
            return place / name
    raise FileNotFoundError(f"{name} is not built (looked in {', '.join(map(str, places))})")


# ---- the driver -------------------------------------------------------------------------------------------------

class DriverError(RuntimeError):
    pass


class Driver:
    """xldriver.exe under Wine: one request line in, one JSON line out."""

    def __init__(self, env, log):
        self.log = open(log, "ab")
        self.proc = subprocess.Popen(["wine", str(E2E_BIN / "xldriver.exe")], env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=self.log, start_new_session=True)
        self._buffer = b""
        self.current = None  # process id of the program the driver's commands work on
        self.call("ping", timeout=60)  # the first Wine start in a fresh prefix is the slow one

    def alive(self):
        return self.proc.poll() is None

    def call(self, command, *args, timeout=30.0):
        """Sends one command; returns its answer's fields, or raises DriverError with the driver's reason."""
        line = "\t".join([command, *(str(a) for a in args)])
        if "\n" in line:
            raise ValueError("driver arguments cannot hold line breaks")
        try:
            self.proc.stdin.write(line.encode("utf-8") + b"\n")
            self.proc.stdin.flush()
        except BrokenPipeError:
            raise DriverError(f"the driver has ended (status {self.proc.poll()})") from None
        deadline = time.monotonic() + timeout
        while True:
            line = self._read_line(deadline, command, timeout)
            # Wine helper processes started by the driver share its stdout; their rare output is not ours.
            if line.startswith('{"ok":'):
                break
            self.log.write(b"[not an answer] " + line.encode("utf-8", "replace") + b"\n")
        answer = json.loads(line)
        if not answer.pop("ok"):
            raise DriverError(f"{command}: {answer['error']}")
        if command == "launch":
            self.current = answer["pid"]
        elif command == "select":
            self.current = int(args[0])
        return answer

    def _read_line(self, deadline, command, timeout):
        fd = self.proc.stdout.fileno()
        while b"\n" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise DriverError(f"{command}: no answer from the driver within {timeout} s")
            chunk = os.read(fd, 65536)
            if not chunk:
                raise DriverError(f"{command}: the driver ended (status {self.proc.poll()})")
            self._buffer += chunk
        line, _, self._buffer = self._buffer.partition(b"\n")
        return line.decode("utf-8", "replace")

    def stop(self):
        if self.alive():
            try:
                self.proc.stdin.close()
                self.proc.wait(timeout=10)
            except (subprocess.TimeoutExpired, OSError):
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.proc.stdout.close()
        self.log.close()


# ---- the program under test ---------------------------------------------------------------------------------

class Report:
    """A report list (or the grid) as read: column titles, rows of cells, each row's check state, and the
    selected and focused rows (-1: none)."""

    def __init__(self, columns, rows, checked, selected=-1, focused=-1):
        self.columns, self.rows, self.checked = columns, rows, checked
        self.selected, self.focused = selected, focused

    def __len__(self):
        return len(self.rows)

    def __repr__(self):
        return f"Report(columns={self.columns!r}, rows={self.rows!r}, checked={self.checked!r})"


class MessageBox:
    def __init__(self, program, title, text, buttons):
        self.program, self.title, self.text, self.buttons = program, title, text, buttons

    def press(self, button=1):
        """Presses a button (1 = OK, 2 = Cancel, 6 = Yes, 7 = No) and waits until the box is gone."""
        self.program._call("message_box_press", button, 10000)

    def __repr__(self):
        return f"MessageBox(title={self.title!r}, text={self.text!r})"


class Program:
    """A running program in a prefix, worked through the driver. Controls by name or identifier."""

    def __init__(self, prefix, pid):
        self.prefix, self.pid = prefix, pid
        self.driver = prefix.driver
        self.exit_code = None

    def _call(self, command, *args, timeout=30.0):
        """A driver command on this program (the driver may have started others since)."""
        if self.driver.current != self.pid:
            self.driver.call("select", self.pid)
        return self.driver.call(command, *args, timeout=timeout)

    # -- window and controls
    def wait_window(self, title=MAIN_TITLE, timeout=DEFAULT_WAIT):
        """Waits for the main window; its outer rectangle (screen) and client area size."""
        self.window = self._call("wait_window", title, int(timeout * 1000), timeout=timeout + 10)
        return self.window

    def window_info(self):
        return self._call("window")

    def info(self, control):
        """Caption, class, enabled, visible and rectangle (relative to the main window's client area)."""
        return self._call("info", control_id(control))

    def caption(self, control):
        return self._call("caption", control_id(control))["text"]

    def enabled(self, control):
        return self.info(control)["enabled"]

    def visible(self, control):
        """Shown on screen: the control and all its parents are visible."""
        return self.info(control)["visible"]

    def rect(self, control):
        """(left, top, width, height) relative to the main window's client area."""
        i = self.info(control)
        return i["left"], i["top"], i["width"], i["height"]

    def controls(self):
        """Every window below the main window (for diagnostics)."""
        return self._call("controls")["controls"]

    def click(self, control, allow_disabled=False):
        """Clicks a button as a user would; a disabled one is an error unless allow_disabled."""
        reply = self._call("click", control_id(control))
        if not reply["enabled"] and not allow_disabled:
            raise DriverError(f"clicked {control}, which is disabled")

    def mouse_click(self, control, x=None, y=None, button=1):
        """A real mouse click through X (xdotool) at (x, y) inside the control, by default its centre: for
        controls that take no BM_CLICK (a hyperlink label, a list row). button 3 is the right button. The
        click's place on the screen comes back."""
        i, w = self.info(control), self.window_info()
        left = w["client_left"] + i["left"] + (i["width"] // 2 if x is None else x)
        top = w["client_top"] + i["top"] + (i["height"] // 2 if y is None else y)
        self.xdotool("mousemove", "--sync", str(left), str(top), "click", str(button))
        return left, top

    def xdotool(self, *args):
        """An xdotool command on the session's display (keys go to the window that has the focus)."""
        env = dict(os.environ, DISPLAY=self.prefix.session.display.name)
        run_quiet(["xdotool", *args], env=env, timeout=30)

    # -- tab pages
    def select_page(self, page, tab="高级选择夹1"):
        """Selects a page as a click on its tab would (the page-change event reaches the program)."""
        got = self._call("select_page", page, control_id(tab))["page"]
        if got != page:
            raise DriverError(f"selecting page {page} left page {got} selected")

    def page(self, tab="高级选择夹1"):
        return self._call("page", control_id(tab))["page"]

    def tab_captions(self, tab="高级选择夹1"):
        return self._call("tabs", control_id(tab))["captions"]

    # -- lists
    def list_lines(self, control="列表框1"):
        return self._call("listbox", control_id(control))["lines"]

    def report(self, control="列表框_漏洞显示"):
        r = self._call("report", control_id(control))
        return Report(r["columns"], r["rows"], r["checked"], r["selected"], r["focused"])

    def grid(self, control="高级表格1"):
        """The clean-up grid: .rows of cells, .columns, .selected (the current row)."""
        return self.report(control)

    def report_rows(self, control="列表框_漏洞显示"):
        return self._call("report_count", control_id(control))["rows"]

    def report_cell(self, row, column, control="列表框_漏洞显示"):
        return self.report(control).rows[row][column]

    def checked(self, row, control="列表框_漏洞显示"):
        return self.report(control).checked[row]

    def set_checked(self, row, checked=True, control="列表框_漏洞显示"):
        return self._call("report_check", control_id(control), row, int(bool(checked)))["checked"]

    def report_columns(self, control="列表框_漏洞显示"):
        return self.report(control).columns

    def tree_items(self, control="树型框1"):
        """[(text, level), ...] top-down, children right after their parent; level 0 is the top."""
        return [(i["text"], i["level"]) for i in self._call("tree", control_id(control))["items"]]

    def progress(self, control="进度条1"):
        return self._call("progress", control_id(control))["position"]

    # -- message boxes
    def message_box(self, timeout=DEFAULT_WAIT):
        """Waits for a message box of the program: .title, .text, .buttons, .press(button=1)."""
        r = self._call("message_box", int(timeout * 1000), timeout=timeout + 10)
        return MessageBox(self, r["title"], r["text"], r["buttons"])

    def message_box_open(self):
        return self._call("message_box_open")["open"]

    # -- context menus, the save dialog, the clipboard
    def press_keys(self, *keys):
        """Typed input to the program's focused control: the virtual keys pressed in order, released in reverse
        (press_keys(0x10, 0x79) is Shift+F10)."""
        self._call("press_keys", *keys)

    def popup_menu(self, timeout=DEFAULT_WAIT):
        """Waits for the program's popup menu: its screen rectangle (left, top, width, height)."""
        return self._call("popup_menu", int(timeout * 1000), timeout=timeout + 10)

    def choose_menu_item(self, item, timeout=DEFAULT_WAIT):
        """Chooses item `item` (from 0) of the open popup menu with the keyboard, -1 dismisses it; waits until
        the menu has gone."""
        self._call("popup_menu_choose", item, int(timeout * 1000), timeout=timeout + 10)

    def clipboard_text(self):
        """The clipboard's Unicode text, None when it holds none."""
        r = self._call("clipboard_text")
        return r["text"] if r["present"] else None

    def set_clipboard_text(self, text):
        self._call("clipboard_set", text)

    def save_dialog(self, timeout=DEFAULT_WAIT):
        """Waits for the save dialog: {"title", "name"} (the file name it proposes)."""
        return self._call("save_dialog", int(timeout * 1000), timeout=timeout + 10)

    def accept_save_dialog(self, path, timeout=DEFAULT_WAIT):
        """Types the path into the open save dialog and presses Save (a replace prompt may follow)."""
        self._call("save_dialog_accept", path, int(timeout * 1000), timeout=timeout + 10)

    def cancel_save_dialog(self):
        """Presses Cancel in the open save dialog and waits until it has gone."""
        self._call("message_box_press", 2, 10000)

    # -- waiting
    def wait_until(self, condition, timeout=DEFAULT_WAIT, what="condition", interval=0.02):
        """Re-checks condition() until it gives a true value, which it returns; fails after the deadline."""
        deadline = time.monotonic() + timeout
        last = None
        while True:
            last = condition()
            if last:
                return last
            if time.monotonic() >= deadline:
                raise AssertionError(f"{what} did not hold within {timeout} s (last: {last!r})")
            time.sleep(interval)

    def wait_caption(self, control, text, timeout=DEFAULT_WAIT):
        seen = []

        def matches():
            seen[:] = [self.caption(control)]
            return seen[0] == text

        try:
            self.wait_until(matches, timeout, f"caption of {control} == {text!r}")
        except AssertionError:
            raise AssertionError(f"caption of {control} stayed {seen[0]!r}, expected {text!r}") from None

    # -- ending
    def close(self, timeout=DEFAULT_WAIT):
        """Closes the main window as a user would; the program's exit code (-1, not 0xFFFFFFFF)."""
        r = self._call("close", int(timeout * 1000), timeout=timeout + 10)
        if not r["exited"]:
            raise AssertionError(f"the program still runs {timeout} s after its window was closed"
                                 + self._box_note())
        self.exit_code = signed32(r["code"])
        return self.exit_code

    def close_counting(self, folder, timeout=DEFAULT_WAIT):
        """close(), with the files directly in `folder` counted inside Wine just before the close is posted:
        (exit code, files before)."""
        r = self._call("close", int(timeout * 1000), folder, timeout=timeout + 10)
        if not r["exited"]:
            raise AssertionError(f"the program still runs {timeout} s after its window was closed"
                                 + self._box_note())
        self.exit_code = signed32(r["code"])
        return self.exit_code, r["before"]

    def wait_exit(self, timeout=DEFAULT_WAIT):
        """The exit code once the program has ended by itself."""
        r = self._call("wait_exit", int(timeout * 1000), timeout=timeout + 10)
        if not r["exited"]:
            raise AssertionError(f"the program did not end within {timeout} s" + self._box_note())
        self.exit_code = signed32(r["code"])
        return self.exit_code

    def running(self):
        return not self._call("wait_exit", 0)["exited"]

    def kill(self):
        self._call("kill")

    def _box_note(self):
        try:
            if self.message_box_open():
                box = self.message_box(timeout=1)
                return f"; a message box is open: {box.title!r}: {box.text!r}"
        except DriverError:
            pass
        return ""

    def screenshot(self, path, window_only=True):
        """A PNG of the main window (its frame included), or of the whole screen."""
        crop = None
        if window_only:
            w = self.window_info()
            crop = (max(w["left"], 0), max(w["top"], 0), w["width"], w["height"])
        return self.prefix.screenshot(path, crop)


# ---- unittest glue ----------------------------------------------------------------------------------------------

class TestCase(unittest.TestCase):
    """A test group with its own copy of the prefix. self.wine is the Prefix; self.start_program() gives a
    Program that is ended after the test if the test left it running. A crash reported by Wine during a test
    fails it."""

    needs = ("xiuling.exe", "krnln.fnr")  # built files the group needs; missing ones skip it

    @classmethod
    def setUpClass(cls):
        reason = missing(*cls.needs)
        cls.skip_reason = reason
        cls.wine = None if reason else session().new_prefix(cls.__name__)

    @classmethod
    def tearDownClass(cls):
        if cls.wine is not None:
            cls.wine.close()

    def setUp(self):
        if self.skip_reason:
            # Where everything is meant to be there (./test.sh, CI), a missing piece is a failure, not a skip.
            if os.environ.get("XL_E2E_STRICT"):
                self.fail(self.skip_reason)
            self.skipTest(self.skip_reason)  # per test, so the summary counts every test skipped
        self._programs = []
        self.wine.crash_reports()  # forget what happened before this test
        self.addCleanup(self._end_programs)

    def start_program(self, folder=r"C:\xiuling", timeout=DEFAULT_WAIT):
        program = self.wine.start_program(folder, timeout)
        self._programs.append(program)
        return program

    def launch(self, exe):
        program = self.wine.launch(exe)
        self._programs.append(program)
        return program

    def _end_programs(self):
        result = getattr(getattr(self, "_outcome", None), "result", None)
        failed = result is not None and any(t is self or getattr(t, "test_case", None) is self
                                            for t, _ in result.failures + result.errors)
        if failed:
            # What the screen showed when the test failed, before the programs go.
            try:
                shot = self.wine.screenshot(WORK / "failures" / f"{self.id()}.png", settle=0)
                print(f"\n  screen at the failure: {shot}", flush=True)
            except Exception as e:  # a missing picture must not add a failure of its own
                print(f"\n  no screenshot of the failure: {e}", flush=True)
        for program in self._programs:
            try:
                if program.running():
                    program.kill()
            except DriverError:
                pass
        crashes = self.wine.crash_reports()
        if crashes:
            self.fail("Wine reported a crash: " + " | ".join(crashes))


class _CountingResult(unittest.TextTestResult):
    """Counts passes for the summary and times each test (the slowest are listed at the end)."""

    passed = 0

    def __init__(self, *args, **kw):
        super().__init__(*args, **kw)
        self.durations = []

    def startTest(self, test):
        self._started = time.monotonic()
        super().startTest(test)

    def stopTest(self, test):
        super().stopTest(test)
        self.durations.append((time.monotonic() - self._started, test.id()))

    def addSuccess(self, test):
        super().addSuccess(test)
        self.passed += 1

    def addExpectedFailure(self, test, err):
        super().addExpectedFailure(test, err)
        self.passed += 1


def summary_line(result):
    # Errors include failures outside a test (a group's set-up), which count as one failure each.
    failed = len(result.failures) + len(result.errors) + len(result.unexpectedSuccesses)
    skipped = len(result.skipped)
    passed = result.passed
    line = f"{passed} passed, {failed} failed"
    return line + (f", {skipped} skipped" if skipped else ""), failed


def _rerun_failures(result, verbosity):
    """Runs each failed test once more, alone and with a fresh set-up of its group: Wine under a loaded machine
    now and then fails a step that no code of ours takes part in. A test that passes the second time counts as
    passed and is named in a "flaky:" line, so that it is seen and looked into; one that fails again stays
    failed with both reports. Failures outside a test (a group's set-up) are not run again."""
    def failed_tests(outcomes):
        tests = {}
        for test, _ in outcomes:
            test = getattr(test, "test_case", test)  # a failed subTest: its whole test
            # A test that could not even be loaded (a _FailedTest) has nothing to run again.
            if isinstance(test, unittest.TestCase) and not type(test).__name__ == "_FailedTest":
                tests.setdefault(test.id(), test)
        return list(tests.values())

    first = failed_tests(result.failures) + failed_tests(result.errors)
    if not first or os.environ.get("XL_E2E_RETRY") == "0":
        return []
    print(f"\nrunning again, once: {', '.join(test.id() for test in first)}", flush=True)
    again = unittest.TextTestRunner(stream=sys.stdout, verbosity=verbosity, resultclass=_CountingResult).run(
        unittest.TestSuite(type(test)(test._testMethodName) for test in first))
    still = {test.id() for test in failed_tests(again.failures) + failed_tests(again.errors)}
    flaky = [test for test in first if test.id() not in still]
    flaky_ids = {test.id() for test in flaky}
    whole = lambda t: getattr(t, "test_case", t).id()
    result.failures = [(t, e) for t, e in result.failures if whole(t) not in flaky_ids]
    result.errors = [(t, e) for t, e in result.errors if whole(t) not in flaky_ids]
    result.passed += len(flaky)
    return flaky


def run_suite(suite, verbosity=2):
    """Runs a suite (each failed test once more: see _rerun_failures), stops Wine and Xvfb, prints the summary
    line last; the process exit status."""
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=verbosity,
                                     resultclass=_CountingResult).run(suite)
    flaky = _rerun_failures(result, verbosity)
    if _session is not None:
        _session.stop()
    for test in flaky:
        print(f"flaky: {test.id()} failed, then passed when run again")
    print(f"flaky passes: {len(flaky)}")
    print(f"slowest: " + ", ".join(f"{name.split('.', 1)[-1]} {seconds:.1f} s"
                                   for seconds, name in sorted(result.durations, reverse=True)[:5]))
    line, failed = summary_line(result)
    print(line, flush=True)
    return 1 if failed or result.testsRun == 0 else 0


def main():
    """For `python3 tests/e2e/test_x.py [TestClass.test_name ...]`."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    names = sys.argv[1:]
    loader = unittest.TestLoader()
    module = sys.modules["__main__"]
    suite = loader.loadTestsFromNames(names, module) if names else loader.loadTestsFromModule(module)
    sys.exit(run_suite(suite))
