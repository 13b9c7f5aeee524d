#!/usr/bin/env bash
# Builds the Windows program and runs it under Wine.
#
#   ./run.sh        with $DISPLAY: the window opens; the script ends when the program does.
#                   without one: runs the program on a private Xvfb display, saves a PNG of each of the five
#                   pages under build/screenshots/, closes the window and prints the paths and the exit code.
#
# Installs what is missing on a Debian machine (apt-get), builds the "windows" preset and keeps its own Wine
# prefix in build/wineprefix (never ~/.wine). Exits with the program's exit code.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BUILD="$ROOT/build"
BIN="$BUILD/windows/bin"
HELPER="$BUILD/windows/helpers/xl_runctl.exe"
PREFIX="$BUILD/wineprefix"
SHOTS="$BUILD/screenshots"
PAGES=("系统信息" "服务优化" "系统清理" "图标设置" "漏洞扫描")

log() { printf '%s\n' "run.sh: $*" >&2; }

# ---- packages ----------------------------------------------------------------------------------------------
# Only what is missing (never wine32: this kernel runs no i386 binaries and wine32 breaks the wine command).
# shellcheck source=scripts/deps.sh
source "$ROOT/scripts/deps.sh"
xl_install_deps run
# The wine64 package alone puts its commands under /usr/lib/wine; the wine package adds them to the PATH.
WINE=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)

# ---- build ---------------------------------------------------------------------------------------------------
cd "$ROOT"
cmake --preset windows >/dev/null
cmake --build --preset windows -j2 >/dev/null
[[ -f "$BIN/xiuling.exe" && -f "$BIN/krnln.fnr" ]] || { log "the build made no program"; exit 1; }

# ---- Wine prefix and settings --------------------------------------------------------------------------------
export WINEPREFIX="$PREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY

XVFB_PID=""
PROGRAM_PID=""
cleanup() {
    if [[ -n "$PROGRAM_PID" ]] && kill -0 "$PROGRAM_PID" 2>/dev/null; then kill "$PROGRAM_PID" 2>/dev/null || true; fi
    "$WINESERVER" -k >/dev/null 2>&1 || true
    if [[ -n "$XVFB_PID" ]]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
}
trap cleanup EXIT

HEADLESS=0
[[ -n "${DISPLAY:-}" ]] || HEADLESS=1

if ((HEADLESS)); then
    # A free display number: no lock file and no socket.
    n=90
    while [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 100); do [[ -S /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
    [[ -S /tmp/.X11-unix/X$n ]] || { log "Xvfb did not start"; exit 1; }
fi

# The same one set-up as the end-to-end tests' prefixes (tests/e2e/wine_prefix.py): booted once, then every run
# no crash dialog, Chinese faces for SimSun, Wine's Marlett font for the caption buttons, and when headless a
# virtual desktop (it draws the frames a window manager would) with unmanaged windows.
[[ -f "$PREFIX/system.reg" ]] || log "preparing the Wine prefix in $PREFIX (once)"
windowed=()
((HEADLESS)) || windowed=(--windowed)
python3 "$ROOT/tests/e2e/wine_prefix.py" "$PREFIX" "${windowed[@]}"

# ---- run -------------------------------------------------------------------------------------------------------
if ((!HEADLESS)); then
    log "starting $BIN/xiuling.exe"
    set +e
    "$WINE" "$BIN/xiuling.exe" </dev/null
    code=$?
    set -e
    echo "exit code: $code"
    exit "$code"
fi

mkdir -p "$SHOTS"
rm -f "$SHOTS"/page*.png
started=$(date +%s%N)
"$WINE" "$BIN/xiuling.exe" </dev/null >"$BUILD/xiuling.log" 2>&1 &
PROGRAM_PID=$!
ctl() { "$WINE" "$HELPER" "$@" </dev/null 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }

if ! ctl wait 60 >/dev/null; then
    log "the main window did not appear within 60 s (log: $BUILD/xiuling.log)"
    exit 1
fi
log "window up after $((($(date +%s%N) - started) / 1000000)) ms"
geometry=$(ctl rect)

for page in 0 1 2 3 4; do
    ctl page "$page" >/dev/null || { log "page $page could not be selected"; exit 1; }
    sleep 0.3  # let the X server take the last drawing of the page
    shot="$SHOTS/page$page.png"
    import -display "$DISPLAY" -window root -crop "$geometry" +repage "$shot"
    echo "$shot  (${PAGES[$page]})"
done

ctl close >/dev/null || true
code=""
for _ in $(seq 300); do
    if ! kill -0 "$PROGRAM_PID" 2>/dev/null; then
        set +e
        wait "$PROGRAM_PID"
        code=$?
        set -e
        break
    fi
    sleep 0.1
done
PROGRAM_PID=""
if [[ -z "$code" ]]; then
    log "the program did not end within 30 s of closing its window"
    exit 1
fi
if grep -q "Unhandled exception" "$BUILD/xiuling.log" 2>/dev/null; then
    log "the program crashed (log: $BUILD/xiuling.log)"
    code=1
fi
echo "exit code: $code"
exit "$code"
