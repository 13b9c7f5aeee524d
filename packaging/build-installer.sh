#!/usr/bin/env bash
# Builds the installer from the Windows build: packaging/build-installer.sh [bin-folder] [output.exe]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/windows/bin}" && pwd)
out=$(realpath -m "${2:-$here/../build/windows/xiuling-setup.exe}")
for f in xiuling.exe krnln.fnr xiuling-cli.exe filelist.edb; do
    [ -f "$bin/$f" ] || { echo "missing $bin/$f: build the windows preset first" >&2; exit 1; }
done
makensis -V2 -INPUTCHARSET UTF8 -DBIN="$bin" -DOUTFILE="$out" "$here/installer.nsi"
echo "$out"
