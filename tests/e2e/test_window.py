"""The main window as the real build shows it under Wine: title, pages, every control where it belongs, the
tree's design-time items, page switching, the window's icon, and the exit code after closing."""

import ctypes
import struct
import subprocess
import time

import harness
from harness import ctl

# Every control that has a window (the timer has none), with its identifier, the page it is on (None: on the
# window itself, always shown), its rectangle relative to the client area and its caption when the window
# opens (None: not checked here). Controls in the group box sit at the group's offset (8, 32) on page 3.
CONTROLS = [
    ("超级链接框1", 0x16010118, None, (416, 8, 256, 16), None),
    ("标签_状态", 0x160100D9, 4, (344, 408, 208, 40), ""),
    ("按钮_检测漏洞", 0x160100AD, 4, (616, 408, 100, 40), None),  # the timer rewrites it at once
    ("按钮_反选", 0x160100AC, 4, (224, 408, 80, 40), "反选"),
    ("按钮_全部不选中", 0x160100AB, 4, (120, 408, 80, 40), "全部不选中"),
    ("按钮_全部选中", 0x160100AA, 4, (16, 408, 80, 40), "全部选中"),
    ("列表框_漏洞显示", 0x160100A9, 4, (8, 32, 712, 360), None),
    ("按钮3", 0x16010075, 3, (8 + 576, 32 + 88, 144, 24), "修复"),
    ("标签1", 0x16010074, 3, (8 + 216, 32 + 32, 304, 40), "如果系统图标显示错误，可以在这里修复"),
    ("分组框1", 0x16010073, 3, (8, 32, 728, 120), "重建图标缓存"),
    ("按钮2", 0x1601005F, 2, (600, 424, 136, 32), "开始清理"),
    ("高级表格1", 0x1601005E, 2, (8, 32, 728, 384), None),
    ("进度条1", 0x1601005D, 2, (8, 432, 576, 16), None),
    ("标签_清理合计", 0x16010062, 2, (8, 417, 576, 14), None),  # the preview writes it once page 2 shows
    ("选择框_所有用户", 0x1601011A, 2, (680, 8, 68, 16), "所有用户"),
    ("按钮1", 0x16010050, 1, (616, 424, 128, 32), "开始优化"),
    ("列表框1", 0x1601004F, 1, (8, 32, 736, 384), None),
    ("按钮_恢复", 0x16010119, 1, (480, 424, 128, 32), "恢复优化前设置"),
    ("树型框1", 0x16010009, 0, (8, 24, 736, 432), None),
    ("高级选择夹1", 0x16010008, None, (0, 0, 752, 464), None),
]
PAGES = ["系统信息", "服务优化", "系统清理", "图标设置", "漏洞扫描"]


def tree_outline(items):
    """[(top-level text, [child texts])] from (text, level) pairs."""
    outline = []
    for text, level in items:
        if level == 0:
            outline.append((text, []))
        elif level == 1:
            outline[-1][1].append(text)
    return outline


def ico_images(path):
    """{(width, height): [ARGB, top row first]} of the 32-bit bitmap entries of an .ico file."""
    data = path.read_bytes()
    images = {}
    for i in range(struct.unpack_from("<H", data, 4)[0]):
        width, height, _, _, _, bits, _, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        if bits != 32 or data[offset:offset + 4] != b"(\0\0\0":  # PNG entries are left out
            continue
        pixels = struct.unpack_from(f"<{width * height}I", data, offset + 40)
        rows = [pixels[r * width:(r + 1) * width] for r in range(height)]  # stored bottom row first
        images[(width, height)] = [p for row in reversed(rows) for p in row]
    return images


def window_icons(env, title):
    """{(width, height): [ARGB, top row first]} of the X window's _NET_WM_ICON, where Wine puts the icons of a
    top-level window for the desktop to show. Every window with the title is asked (a window of a program that
    has just ended may still be listed), and an X error only makes that window count as having no icons: the
    library's own handler would end the whole test run."""
    display = env["DISPLAY"]
    windows = [int(w) for w in subprocess.run(["xdotool", "search", "--name", title], env=env, capture_output=True,
                                              text=True, timeout=30).stdout.split()]
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    out = ctypes.POINTER
    x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                     ctypes.c_int, ctypes.c_ulong, out(ctypes.c_ulong), out(ctypes.c_int),
                                     out(ctypes.c_ulong), out(ctypes.c_ulong), out(ctypes.c_void_p)]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    x.XSetErrorHandler.restype = ctypes.c_void_p
    x.XSetErrorHandler.argtypes = [handler_type]
    errors = []
    handler = handler_type(lambda _display, _event: errors.append(1) or 0)  # kept alive until the handler goes
    connection = x.XOpenDisplay(display.encode())
    if not connection:
        raise RuntimeError(f"cannot open X display {display}")
    previous = x.XSetErrorHandler(handler)
    try:
        for window in windows:
            kind, size, count, after, data = (ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(),
                                              ctypes.c_void_p())
            del errors[:]
            status = x.XGetWindowProperty(connection, window, x.XInternAtom(connection, b"_NET_WM_ICON", False), 0,
                                          1 << 20, False, 0, ctypes.byref(kind), ctypes.byref(size),
                                          ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
            x.XSync(connection, False)
            try:
                if status != 0 or errors or not data:
                    continue
                # Format-32 items come as C longs: width, height, then the pixels, for each icon in turn.
                values = [v & 0xFFFFFFFF for v in (ctypes.c_ulong * count.value).from_address(data.value)]
            finally:
                if data:
                    x.XFree(data)
            icons = {}
            while len(values) >= 2:
                width, height = values[0], values[1]
                icons[(width, height)] = values[2:2 + width * height]
                values = values[2 + width * height:]
            if icons:
                return icons
        return {}
    finally:
        x.XSetErrorHandler(ctypes.cast(previous, handler_type) if previous else handler_type())
        x.XCloseDisplay(connection)


class MainWindow(harness.TestCase):
    def test_window_pages_and_controls(self):
        p = self.start_program()
        w = p.window
        self.assertEqual(w["title"], "岫灵助手1.0")
        self.assertEqual((w["width"], w["height"]), (758, 615))
        self.assertGreaterEqual(w["client_width"], 752)
        self.assertGreaterEqual(w["client_height"], 464)
        self.assertEqual(p.tab_captions(), PAGES)
        self.assertEqual(p.page(), 0)
        for name, cid, _, rect, caption in CONTROLS:
            with self.subTest(name):
                self.assertEqual(ctl[name], cid, "identifier in window/definition.h")
                info = p.info(cid)
                self.assertEqual((info["left"], info["top"], info["width"], info["height"]), rect)
                # The restore button is off while there is no service record (a fresh machine has none).
                self.assertEqual(info["enabled"], name != "按钮_恢复")
                if caption is not None:
                    self.assertEqual(info["text"], caption)

    def test_tree_shows_its_design_time_items(self):
        p = self.start_program()
        outline = tree_outline(p.tree_items())
        # The creation routine may add system information below the first two items; the rest is fixed.
        self.assertEqual([text for text, _ in outline], ["系统信息", "硬件信息", "软件版本", "岫灵安全中心"])
        self.assertEqual(outline[2][1], ["1.0"])
        self.assertEqual(len(outline[3][1]), 1, "one web address below 岫灵安全中心")
        self.assertRegex(outline[3][1][0], r"^https?://")

    def test_each_page_shows_only_its_own_controls(self):
        p = self.start_program()
        for page in [1, 2, 3, 4, 0]:
            p.select_page(page)
            self.assertEqual(p.page(), page)
            for name, cid, on_page, _, _ in CONTROLS:
                with self.subTest(page=page, control=name):
                    self.assertEqual(p.visible(cid), on_page is None or on_page == page)

    def test_window_shows_the_programs_own_icon(self):
        self.start_program()
        ours = ico_images(harness.REPO / "packaging" / "xiuling.ico")
        # Wine gives the X window its icons a moment after the window is there (and a window of a program that
        # just ended may still be listed): asked again for a while.
        deadline = time.monotonic() + 15
        shown = window_icons(self.wine.env, harness.MAIN_TITLE)
        while not shown and time.monotonic() < deadline:
            time.sleep(0.2)
            shown = window_icons(self.wine.env, harness.MAIN_TITLE)
        # The large and the small size, each the picture made for that size rather than a scaled one.
        for size in [(32, 32), (16, 16)]:
            with self.subTest(size=size):
                self.assertIn(size, shown, f"the window offers no {size} icon")
                self.assertTrue(shown[size] == ours[size], "the window shows another icon than the program's")

    def test_closing_the_window_ends_the_program_with_exit_code_0(self):
        p = self.start_program()
        p.select_page(4)  # the patch page's timer keeps running while the window closes
        self.assertEqual(p.close(), 0)


if __name__ == "__main__":
    harness.main()
