#!/bin/sh
# End-to-end tests of the Windows build under Wine: builds the windows preset (unless XL_E2E_NO_BUILD=1), runs
# every tests/e2e/test_*.py in one process (one Xvfb, one template prefix) and ends with the line
# "N passed, N failed[, N skipped]"; exits non-zero on any failure.
#   tests/e2e/run.sh                       all groups
#   tests/e2e/run.sh test_window           one module
#   tests/e2e/run.sh test_window.MainWindow.test_tree_items
# XL_E2E_KEEP=1 keeps the prefixes for a look afterwards and reuses the template on the next run.
set -u
cd "$(dirname "$0")/../.."
if [ -z "${XL_E2E_NO_BUILD:-}" ]; then
    log=$(mktemp)
    if ! { cmake --preset windows && cmake --build --preset windows -j2; } >"$log" 2>&1; then
        tail -n 60 "$log"
        rm -f "$log"
        echo "windows build failed"
        echo "0 passed, 1 failed"
        exit 1
    fi
    rm -f "$log"
fi
exec python3 tests/e2e/runner.py "$@"
