"""The window at 100 %, 150 % and 200 % (the prefix's LogPixels at 96, 144 and 192): the definition's 96-DPI
rectangles and fonts come out scaled by DPI/96. Each DPI gets its own prefix on a screen large enough for the
window at 200 %; the screenshots are kept under build/windows/e2e-run/dpi/ for a look. At 96 DPI the window is
also moved, as Windows does it, to a monitor of 150 % (the host probe sends WM_DPICHANGED in the program's
process)."""

import re

import harness

# (name, rectangle at 96 DPI relative to the client area: the definition's, plus its parents' offsets)
CONTROLS = {
    "高级选择夹1": (0, 0, 752, 464),
    "超级链接框1": (416, 8, 256, 16),
    "列表框1": (8, 32, 736, 384),  # page 1
    "按钮1": (616, 424, 128, 32),
    "标签1": (8 + 216, 32 + 32, 304, 40),  # in the group box on page 3
    "按钮3": (8 + 576, 32 + 88, 144, 24),
}
SHOTS = harness.WORK / "dpi"
_measured = {}  # dpi -> {"client": (w, h), "ink": {what: height}}


def scaled(rect, dpi):
    """The edges scaled as MulDiv does (round half away from zero), back to position and size."""
    s = lambda v: (v * dpi + 48) // 96
    left, top, width, height = rect
    return s(left), s(top), s(left + width) - s(left), s(top + height) - s(top)


def ink_height(png, box):
    """Height of what is drawn inside box=(left, top, width, height) of a screenshot: the rows that differ from
    the box's background (ImageMagick's trim)."""
    left, top, width, height = box
    _, out, _ = harness.run_quiet(["convert", str(png), "-crop", f"{width}x{height}+{left}+{top}", "+repage",
                                   "-fuzz", "25%", "-trim", "info:"], timeout=60)
    m = re.search(r" (\d+)x(\d+) \d+x\d+[+-]\d+[+-]\d+ ", out)
    if not m:
        raise AssertionError(f"no ink found in {box} of {png}: {out!r}")
    return int(m.group(2))


class DpiCase(harness.TestCase):
    dpi = 96
    screen = (2048, 1536)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.skip_reason:
            return
        # The window at 200 % does not fit the shared 1024x768 screen: this prefix gets its own display and a
        # virtual desktop of the same size. Wine reads the DPI when its processes start: set it, then restart.
        cls.display = harness.Display(f"{cls.screen[0]}x{cls.screen[1]}x24")
        try:
            cls.wine.env = harness.wine_env(cls.wine.path, cls.display)
            size = f"{cls.screen[0]}x{cls.screen[1]}"
            cls.wine.wine("reg", "add", r"HKCU\Software\Wine\Explorer\Desktops", "/v", "Default", "/d", size,
                          "/f")
            cls.wine.wine("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                          "/d", str(cls.dpi), "/f")
            harness.stop_wineserver(cls.wine.env)
            harness.run_quiet(["wineserver", "-p"], env=cls.wine.env, timeout=30)
        except BaseException:
            cls.tearDownClass()  # unittest does not call it when set-up fails
            raise

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.wine = None
        if getattr(cls, "display", None) is not None:
            cls.display.stop()
            cls.display = None

    def test_window_controls_and_fonts_scale_with_the_dpi(self):
        p = self.start_program(timeout=60)
        window = p.window_info()
        client = (window["client_width"], window["client_height"])
        for name, rect in CONTROLS.items():
            with self.subTest(control=name):
                self.assertEqual(p.rect(name), scaled(rect, self.dpi))

        # Text: the 19-pixel font of 标签1, the default font of a button, the tab captions' font.
        ink = {}
        shot = SHOTS / f"dpi{self.dpi}-page3.png"
        p.select_page(3)
        self.display.screenshot(shot, crop=(0, 0, *self.screen))
        ox, oy = window["client_left"], window["client_top"]
        box = lambda r: (ox + r[0], oy + r[1], r[2], r[3])
        ink["标签1"] = ink_height(shot, box(p.rect("标签1")))
        left, top, width, height = p.rect("按钮3")
        inset = self.dpi * 5 // 96
        ink["按钮3"] = ink_height(shot, box((left + inset, top + inset, width - 2 * inset, height - 2 * inset)))
        # "系统信息", the first tab's caption: a box inside the tab (clear of its outline), around the text.
        ink["tab"] = ink_height(shot, box(scaled((12, 5, 36, 14), self.dpi)))
        p.select_page(1)
        self.display.screenshot(SHOTS / f"dpi{self.dpi}-page1.png", crop=(0, 0, *self.screen))
        self.display.screenshot(SHOTS / f"dpi{self.dpi}-window.png",
                                crop=(window["left"], window["top"], window["width"], window["height"]))
        self.assertEqual(p.close(), 0)
        _measured[self.dpi] = {"client": client, "ink": ink}
        print(f"\n  {self.dpi} DPI: client {client[0]}x{client[1]}, text heights {ink}", end=" ")

        if self.dpi != 96:
            base = _measured.get(96)
            if base is None:
                self.skipTest("the 96-DPI group did not run first")
            ratio = self.dpi / 96
            # The client area scales exactly; the frame around it is the system's at this DPI.
            self.assertEqual(client, scaled((0, 0, *base["client"]), self.dpi)[2:])
            for what, height in ink.items():
                with self.subTest(text=what):
                    self.assertAlmostEqual(height / base["ink"][what], ratio, delta=0.2 * ratio,
                                           msg=f"{what}: {height} px at {self.dpi} DPI, {base['ink'][what]} at 96")


# Named so that unittest runs them in this order: the 96-DPI figures are the baseline of the others.
class Dpi096(DpiCase):
    dpi = 96
    needs = ("xiuling.exe", "krnln.fnr", "filelist.edb", "xl_host_probe.exe")

    def test_moving_to_a_monitor_of_another_dpi_lays_the_window_out_again(self):
        # Windows sends WM_DPICHANGED with the new DPI and a suggested window rectangle: every rectangle, font
        # and column width follows from 96 to 144 DPI, and the client area is the one Windows suggested.
        status, seen, err = self.wine.host_probe("dpi-change")
        self.assertEqual(status, 0, err.strip()[-500:])

        def at144(value):  # as MulDiv(value, 144, 96) rounds: half away from zero
            return (abs(value) * 144 + 48) // 96 * (-1 if value < 0 else 1)

        width, height = map(int, seen["before_client"].split("x"))
        self.assertEqual(seen["after_client"], f"{at144(width)}x{at144(height)}")
        self.assertEqual(seen["before_tab"], "0,0,752,464")
        self.assertEqual(seen["after_tab"], "0,0,1128,696")
        self.assertEqual(seen["before_button"], "584,120,144,24")
        self.assertEqual(seen["after_button"], "876,180,216,36")
        self.assertEqual((seen["before_button_font"], seen["after_button_font"]), ("-12", "-18"))  # 9 points
        for what in ("label_font", "grid_column"):
            with self.subTest(what=what):
                self.assertEqual(int(seen[f"after_{what}"]), at144(int(seen[f"before_{what}"])))


class Dpi144(DpiCase):
    dpi = 144


class Dpi192(DpiCase):
    dpi = 192


del DpiCase  # only its subclasses are test groups

if __name__ == "__main__":
    harness.main()
