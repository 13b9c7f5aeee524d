#!/usr/bin/env bash
# Builds and runs every test: native unit tests (ASan + UBSan), the fuzzers for a few seconds each, the Windows
# build, and the end-to-end tests of the Windows build under Wine. Installs what is missing on a Debian machine
# first. Ends with one summary line.
set -uo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
xl_install_deps test

jobs=${XL_JOBS:-2}
native_passed=0 native_failed=0 tsan_passed=0 tsan_failed=0 fuzz_passed=0 fuzz_failed=0 e2e_passed=0 e2e_failed=0 e2e_skipped=0 build_failed=0

step() { printf '\n== %s\n' "$*"; }

step "formatting (.clang-format)"
format_failed=0
scripts/check-format.sh || format_failed=1

step "native build (AddressSanitizer, UndefinedBehaviorSanitizer)"
if cmake --preset native >/dev/null && cmake --build --preset native -j "$jobs"; then
    step "native unit tests"
    log=$(mktemp)
    ./build/native/tests/unit/xl_unit_tests --gtest_brief=1 2>&1 | tee "$log"
    native_passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -1)
    native_failed=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -1)
    native_passed=${native_passed:-0}
    native_failed=${native_failed:-0}
    if ! grep -q '^\[==========\]' "$log"; then native_failed=$((native_failed + 1)); fi  # crashed
    rm -f "$log"
else
    build_failed=$((build_failed + 1))
fi

step "unit tests under ThreadSanitizer (the installation worker runs beside the user-interface thread)"
if cmake --preset native-tsan >/dev/null && cmake --build --preset native-tsan -j "$jobs"; then
    log=$(mktemp)
    TSAN_OPTIONS="halt_on_error=1 abort_on_error=1" ./build/native-tsan/tests/unit/xl_unit_tests --gtest_brief=1 2>&1 | tee "$log"
    n=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -1)
    f=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -1)
    grep -q '^\[==========\]' "$log" || f=$((${f:-0} + 1))
    tsan_passed=${n:-0}
    tsan_failed=${f:-0}
    rm -f "$log"
else
    build_failed=$((build_failed + 1))
fi

step "fuzzers (libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer, a few seconds each; ./fuzz.sh runs them long)"
log=$(mktemp)
./fuzz.sh "${XL_FUZZ_SECONDS:-5}" 2>&1 | tee "$log"
fuzz_summary=$(grep -E '^fuzz: [0-9]+ passed, [0-9]+ failed' "$log" | tail -1)
fuzz_passed=$(sed -n 's/^fuzz: \([0-9]*\) passed.*/\1/p' <<<"$fuzz_summary")
fuzz_failed=$(sed -n 's/^fuzz: [0-9]* passed, \([0-9]*\) failed.*/\1/p' <<<"$fuzz_summary")
[ -n "$fuzz_summary" ] || fuzz_failed=1  # the run did not finish
rm -f "$log"

step "Windows build (MinGW-w64)"
if ! { cmake --preset windows >/dev/null && cmake --build --preset windows -j "$jobs"; }; then
    build_failed=$((build_failed + 1))
elif [ -x tests/e2e/run.sh ]; then
    step "end-to-end tests under Wine"
    log=$(mktemp)
    XL_E2E_NO_BUILD=1 XL_E2E_STRICT=1 tests/e2e/run.sh 2>&1 | tee "$log"
    summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$log" | tail -1)
    e2e_passed=$(sed -n 's/^\([0-9]*\) passed.*/\1/p' <<<"$summary")
    e2e_failed=$(sed -n 's/^[0-9]* passed, \([0-9]*\) failed.*/\1/p' <<<"$summary")
    e2e_skipped=$(sed -n 's/.*, \([0-9]*\) skipped.*/\1/p' <<<"$summary")
    e2e_flaky=$(grep -E '^flaky passes: [0-9]+$' "$log" | tail -1)
    [ -n "$summary" ] || e2e_failed=1  # the run did not finish
    rm -f "$log"
fi

passed=$((native_passed + tsan_passed + ${fuzz_passed:-0} + ${e2e_passed:-0}))
failed=$((native_failed + tsan_failed + ${fuzz_failed:-0} + ${e2e_failed:-0} + build_failed + format_failed))
echo
echo "${e2e_flaky:-flaky passes: none reported}"
echo "native: ${native_passed} passed, ${native_failed} failed; under ThreadSanitizer: ${tsan_passed} passed, ${tsan_failed} failed; end-to-end: ${e2e_passed:-0} passed, ${e2e_failed:-0} failed, ${e2e_skipped:-0} skipped; builds failed: ${build_failed}"
echo "fuzzers: ${fuzz_passed:-0} passed, ${fuzz_failed:-0} failed (${fuzz_summary:-no run})"
echo "total: ${passed} passed, ${failed} failed"
[ "$failed" -eq 0 ]
