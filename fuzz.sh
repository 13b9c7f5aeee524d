#!/usr/bin/env bash
# Builds the fuzzers (preset fuzz: clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs each for the given seconds (default 60) over its seed corpus, then prints per fuzzer the executions
# and the crashes, and one summary line.
#
#   ./fuzz.sh [seconds per fuzzer] [fuzzer ...]     e.g. ./fuzz.sh 300, ./fuzz.sh 20 list_file wildcard
#
# What a run finds stays in build/fuzz/corpus/<fuzzer> (the seeds in tests/fuzz/corpus/<fuzzer> are only read).
# A crash leaves its input in tests/fuzz/crashes/<fuzzer>-crash-<hash>; replay it with
# build/fuzz/tests/fuzz/fuzz_<fuzzer> <that file>.
set -uo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
xl_install_deps fuzz

seconds=${1:-60}
shift || true
jobs=${XL_JOBS:-2}

if ! { cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$jobs" >/dev/null; }; then
    cmake --build --preset fuzz -j 1 2>&1 | grep -E 'error|Error' | head -20
    echo "fuzzers: the build failed"
    echo "fuzz: 0 passed, 1 failed, 0 executions"
    exit 1
fi

if [ $# -gt 0 ]; then
    fuzzers=("$@")
else
    fuzzers=()
    for source in tests/fuzz/*_fuzz.cpp; do
        name=$(basename "$source" _fuzz.cpp)
        fuzzers+=("$name")
    done
fi

mkdir -p tests/fuzz/crashes
passed=0 failed=0 total=0
for name in "${fuzzers[@]}"; do
    program=build/fuzz/tests/fuzz/fuzz_$name
    work=build/fuzz/corpus/$name
    seeds=tests/fuzz/corpus/$name
    mkdir -p "$work" "$seeds"
    options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048
             -artifact_prefix="tests/fuzz/crashes/$name-")
    [ -f "tests/fuzz/$name.dict" ] && options+=(-dict="tests/fuzz/$name.dict")
    before=$(find tests/fuzz/crashes -name "$name-*" | wc -l)
    log=$(mktemp)
    "$program" "${options[@]}" "$work" "$seeds" >"$log" 2>&1
    status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -1)
    runs=${runs:-0}
    crashes=$(($(find tests/fuzz/crashes -name "$name-*" | wc -l) - before))
    [ "$status" -ne 0 ] && [ "$crashes" -eq 0 ] && crashes=1  # stopped without leaving its input
    total=$((total + runs))
    if [ "$crashes" -eq 0 ]; then
        passed=$((passed + 1))
        printf '%-18s %12s executions, 0 crashes\n' "$name" "$runs"
    else
        failed=$((failed + 1))
        printf '%-18s %12s executions, %s crash(es):\n' "$name" "$runs" "$crashes"
        grep -E -A3 'property broken|ERROR: |runtime error' "$log" | head -12 | sed 's/^/    /'
        find tests/fuzz/crashes -name "$name-*" -newer "$log" | sed 's/^/    input: /'
    fi
    rm -f "$log"
done
echo "fuzz: ${passed} passed, ${failed} failed, ${total} executions"
[ "$failed" -eq 0 ]
