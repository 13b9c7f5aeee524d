"""Saves a PNG of the main window as the real build shows it under Wine (for the README).

    tests/e2e/screenshot.sh [out.png] [page]      default: docs/main-window.png, page 0
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402


def main(out=harness.REPO / "docs" / "main-window.png", page=0):
    prefix = harness.session().new_prefix("screenshot")
    try:
        program = prefix.start_program(timeout=60)
        program.select_page(int(page))
        program.screenshot(out)
        code = program.close()
        if code != 0:
            raise SystemExit(f"the program ended with exit code {code}")
    finally:
        harness.session().stop()
    print(out)


if __name__ == "__main__":
    main(*sys.argv[1:])
