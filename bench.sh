#!/usr/bin/env bash
# Builds what the benchmarks need and runs every bench/*.py and bench/*.sh. Each prints one line: its name, its
# figure and its comparator's figure with units, and "ratio: X", both measured in the same run.
set -uo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
xl_install_deps bench

log=$(mktemp)
if ! { cmake --preset windows && cmake --build --preset windows -j "${XL_JOBS:-2}"; } >"$log" 2>&1; then
    tail -n 60 "$log"
    rm -f "$log"
    echo "bench.sh: the windows build failed" >&2
    exit 1
fi
rm -f "$log"

# One booted template prefix for all benchmarks, removed at the end.
export XL_E2E_WORK="$PWD/build/windows/bench-run" XL_E2E_KEEP=1
trap 'rm -rf "$XL_E2E_WORK"' EXIT

failed=0
for script in bench/*.py bench/*.sh; do
    [ -e "$script" ] || continue
    case "$(basename "$script")" in _*) continue ;; esac  # shared pieces, not benchmarks
    case "$script" in
        *.py) python3 "$script" ;;
        *.sh) bash "$script" ;;
    esac || { echo "$script: failed" >&2; failed=1; }
done
exit "$failed"
