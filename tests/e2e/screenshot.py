"""Saves PNGs of the main window as the real build shows it under Wine (for the README and docs/windows.md).

    tests/e2e/screenshot.sh [out.png] [page]      one page; default: docs/main-window.png, page 0
    tests/e2e/screenshot.sh --pages [folder]      the five pages as page0.png ... page4.png (default: docs/)
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402

PAGES = 5


def shoot(shots):
    """shots: [(page, out path)], taken in one run of the program."""
    prefix = harness.session().new_prefix("screenshot")
    try:
        program = prefix.start_program(timeout=60)
        for page, out in shots:
            program.select_page(int(page))
            program.screenshot(out)
            print(out)
        code = program.close()
        if code != 0:
            raise SystemExit(f"the program ended with exit code {code}")
    finally:
        harness.session().stop()


def main(args):
    if args[:1] == ["--pages"]:
        folder = Path(args[1]) if len(args) > 1 else harness.REPO / "docs"
        shoot([(page, folder / f"page{page}.png") for page in range(PAGES)])
    else:
        out = args[0] if args else harness.REPO / "docs" / "main-window.png"
        shoot([(args[1] if len(args) > 1 else 0, out)])


if __name__ == "__main__":
    main(sys.argv[1:])
