#!/bin/sh
# Builds the Windows program and saves a screenshot of its main window under Wine (default
# docs/main-window.png, page 0), or of the five pages (docs/page0.png ... page4.png).
# Usage: tests/e2e/screenshot.sh [out.png] [page] | tests/e2e/screenshot.sh --pages [folder]
set -eu
cd "$(dirname "$0")/../.."
cmake --preset windows >/dev/null
cmake --build --preset windows -j2 >/dev/null
exec python3 tests/e2e/screenshot.py "$@"
