"""The information page under Wine, differential: the program's tree against the old script-engine way.

The reference is the VBScript GetTrait kept in sysinfo/get_trait.vbs, run in Wine's own script engine (a fresh
"ScriptControl" per key, as the program once did) on the same prefix. The expected tree is built from its
answers with the page's rules and compared item by item with the tree of the running program.

Where Wine's WMI class lacks a property, the reference script stops at run time and answers nothing, while the
program shows the label alone: those categories differ by design (BY_DESIGN, with the reason). For them the
expected lines come from the same script made tolerant: every Obj.Property read through a helper that yields
Null where the property is missing, plus the program's two other mends (AdapterRAM read as unsigned, memory
from Win32_ComputerSystem when Win32_LogicalMemoryConfiguration has no instance).
"""

import json
import re

import harness

# The page's steps: category key, parent node, and for the single-item steps the prefix (None: one item per line).
STEPS = [
    ("计算机名", "系统信息", "计算机名："),
    ("操作系统", "系统信息", None),
    ("主板", "硬件信息", None),
    ("CPUID", "硬件信息", None),
    ("硬盘", "硬件信息", None),
    ("硬盘序列号", "硬件信息", ""),
    ("声卡", "硬件信息", None),
    ("显卡", "硬件信息", None),
    ("BIOS", "硬件信息", None),
    ("内存", "硬件信息", None),
    ("MAC", "硬件信息", "MAC："),
    ("光驱", "硬件信息", None),
    ("高速缓存", "硬件信息", None),
    ("系统插槽", "硬件信息", None),
]
KEYS = [key for key, _, _ in STEPS]

BY_DESIGN = {
    "操作系统": "Wine's Win32_OperatingSystem has no SizeStoredInPagingFiles",
    "硬盘": "Wine's Win32_DiskDrive has no Description, TotalCylinders, TotalHeads or SectorsPerTrack",
    "声卡": "Wine's Win32_SoundDevice has no Caption or Description",
    "显卡": "Wine's Win32_VideoController has no MaxRefreshRate or MinRefreshRate; its AdapterRAM 0xFFF00000 "
            "arrives as a negative VT_I4, which the program reads as unsigned (4095MB, not -1MB)",
    "BIOS": "Wine's Win32_BIOS has no InstallDate, Caption or PrimaryBIOS",
    "光驱": "Wine's Win32_CDROMDrive has no Manufacturer, Description or Caption",
    "内存": "Wine has no Win32_LogicalMemoryConfiguration instance: the program computes the size from "
            "Win32_ComputerSystem.TotalPhysicalMemory",
}

DISP_E_EXCEPTION = "0x80020009"
MEMORY_FALLBACK_KEY = "内存:Win32_ComputerSystem"

# Not "P": that is GetTrait's parameter, which would hide the function.
TOLERANT_HELPER = [
    "Function PropOrNull(O,N)",
    "On Error Resume Next",
    "PropOrNull=Null",
    "PropOrNull=O.Properties_.Item(N).Value",
    "End Function",
]
MEMORY_FALLBACK_CASE = [
    f'Case "{MEMORY_FALLBACK_KEY}"',
    'Set WMI=GetObject("winmgmts:{impersonationLevel=impersonate}").InstancesOf("Win32_ComputerSystem")',
    "For Each Obj in WMI",
    'GetTrait="内存.大小:"&Round(PropOrNull(Obj,"TotalPhysicalMemory")/1024/1024)&"MB"',
    "Exit For",
    "Next",
]


def tolerant(script):
    """The reference script with every property read through PropOrNull(), and the memory fallback as one more
    case."""
    lines = re.sub(r"\bObj\.(\w+)", r'PropOrNull(Obj,"\1")', script).split("\r\n")
    end = lines.index("End Select")
    return "\r\n".join(TOLERANT_HELPER + lines[:end] + MEMORY_FALLBACK_CASE + lines[end:])


def unsigned_adapter_ram(answer):
    """The 显存 line as the program shows it: Round(x / 2^20) of a negative 32-bit x, read unsigned, is 4096 more
    (4096 is even, so the rounding of a half does not change)."""
    def fix(m):
        mb = int(m.group(1))
        return f"显卡.显存:{mb + 4096 if mb < 0 else mb}MB"
    return re.sub(r"显卡\.显存:(-?\d+)MB", fix, answer)


def expected_tree(answers):
    """{parent: [items]} built from the answers with the page's rules."""
    tree = {"系统信息": [], "硬件信息": []}
    for key, parent, prefix in STEPS:
        answer = answers[key]
        if prefix is not None:
            tree[parent].append(prefix + answer)
        elif answer:
            tree[parent].extend(answer.split("\r\n"))
    return tree


def children(items, parent):
    """The texts one level below a top-level item of [(text, level), ...]."""
    out, inside = [], False
    for text, level in items:
        if level == 0:
            inside = text == parent
        elif inside and level == 1:
            out.append(text)
    return out


class InformationPage(harness.TestCase):
    needs = ("xiuling.exe", "krnln.fnr", "xl_script_trait.exe", "get_trait.vbs")
    folder = r"C:\xltest"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.wine is None:
            return
        # A CD-ROM drive E:, so that Win32_CDROMDrive has an instance to compare.
        cdrom = cls.wine.path / "cdrom"
        cdrom.mkdir(exist_ok=True)
        link = cls.wine.path / "dosdevices" / "e:"
        if not link.exists():
            link.symlink_to(cdrom)
        cls.wine.wine("reg", "add", r"HKLM\Software\Wine\Drives", "/v", "e:", "/d", "cdrom", "/f")
        # The mount manager reads the drive types when Wine starts: start it again, persistent as before.
        harness.stop_wineserver(cls.wine.env)
        harness.run_quiet(["wineserver", "-p"], env=cls.wine.env, timeout=30)
        script = harness.built_file("get_trait.vbs").read_bytes().decode("utf-8")
        cls.wine.install(cls.folder, {"xl_script_trait.exe": harness.built_file("xl_script_trait.exe")})
        (cls.wine.host_path(cls.folder + r"\get_trait.vbs")).write_text(script, encoding="utf-8", newline="")
        (cls.wine.host_path(cls.folder + r"\tolerant.vbs")).write_text(tolerant(script), encoding="utf-8",
                                                                       newline="")

    def run_reference(self, script, keys):
        """{key: (hr, answer)} from one run of the script engine, a fresh engine per key."""
        _, out, _ = self.wine.wine(self.folder + r"\xl_script_trait.exe", self.folder + "\\" + script, *keys)
        rows = [json.loads(line) for line in out.splitlines() if line.startswith("{")]
        return {r["key"]: (r["hr"], r["answer"]) for r in rows if "key" in r}

    def test_tree_matches_the_reference_script(self):
        plain = self.run_reference("get_trait.vbs", KEYS)
        self.assertEqual(set(plain), set(KEYS), "the reference answered every key")
        tolerant_answers = self.run_reference("tolerant.vbs", KEYS + [MEMORY_FALLBACK_KEY])

        answers = {}
        for key in KEYS:
            hr, answer = plain[key]
            if key in BY_DESIGN:
                # The listed reason holds: the plain reference gives nothing here (it stops at run time, or
                # finds no instance), so the comparison takes the tolerant script with the program's mends.
                self.assertEqual(answer, "", f"{key}: {BY_DESIGN[key]}; the reference answered {answer!r}")
                hr, answer = tolerant_answers[key]
                self.assertEqual(hr, "0x00000000", f"{key}: the tolerant reference failed")
                if key == "显卡":
                    answer = unsigned_adapter_ram(answer)
                if key == "内存":
                    answer = tolerant_answers[MEMORY_FALLBACK_KEY][1]
            else:
                self.assertEqual(hr, "0x00000000", f"{key}: the reference failed ({hr})")
            # The program trims the ends of the whole answer; the script's own text is what Run returned.
            answers[key] = answer.strip(" \t\u3000")
        self.assertNotEqual(answers["光驱"], "", "the mapped CD-ROM drive is seen")
        self.assertTrue(answers["MAC"], "an IP-enabled adapter is seen")
        expected = expected_tree(answers)

        program = self.start_program()
        want = len(expected["硬件信息"])
        items = program.wait_until(
            lambda: (lambda t: t if len(children(t, "硬件信息")) >= want else None)(program.tree_items()),
            what=f"{want} items under 硬件信息")
        for parent in ("系统信息", "硬件信息"):
            with self.subTest(parent=parent):
                self.assertEqual(children(items, parent), expected[parent])
        # The design-time items stay where they are.
        self.assertEqual([text for text, level in items if level == 0], ["系统信息", "硬件信息", "软件版本", "岫灵安全中心"])
        self.assertEqual(program.close(), 0)


if __name__ == "__main__":
    harness.main()
