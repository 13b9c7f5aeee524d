#!/usr/bin/env bash
# Builds what ships from the Windows build: packaging/build-installer.sh [BIN] [OUT] [MSI-ACTIONS]
#   BIN          the folder with xiuling.exe, krnln.fnr, xiuling-cli.exe, filelist.edb (build/windows/bin)
#   OUT          where the packages go (build/windows): xiuling-setup.exe (NSIS), xiuling.msi, and the winget
#                manifest of both in winget/ (only when both are built)
#   MSI-ACTIONS  the MSI's custom-action library (build/windows/packaging/msi-list-actions.dll)
# XL_PACKAGES=nsis or =msi builds only that one. When a certificate is configured (XL_SIGN_PFX or
# XL_SIGN_PKCS11_MODULE: see sign.sh), the program, its host library, the console program and the MSI's custom
# action are signed before they are packed, the NSIS uninstaller as it is made, and both installers once built; the manifest's hashes are
# taken last, from the files as shipped. Without one nothing is signed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/windows/bin}" && pwd)
out=$(realpath -m "${2:-$here/../build/windows}")
actions=$(realpath -m "${3:-$out/packaging/msi-list-actions.dll}")
packages=${XL_PACKAGES:-nsis msi}
for f in xiuling.exe krnln.fnr xiuling-cli.exe filelist.edb; do
    [ -f "$bin/$f" ] || { echo "missing $bin/$f: build the windows preset first" >&2; exit 1; }
done
version=$(sed -n 's/^project(xiuling .*VERSION \([0-9.]*\)).*/\1/p' "$here/../CMakeLists.txt")
signing=""
[ -z "${XL_SIGN_PFX:-}${XL_SIGN_PKCS11_MODULE:-}" ] || signing=yes

# The files as they ship, staged: signing changes them, and the build's own copies stay as built.
mkdir -p "$out"
stage=$(mktemp -d "$out/.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cp "$bin"/{xiuling.exe,krnln.fnr,xiuling-cli.exe,filelist.edb} "$stage/"
[ -z "$signing" ] || bash "$here/sign.sh" "$stage"/{xiuling.exe,krnln.fnr,xiuling-cli.exe}

shipped=()
if [[ " $packages " == *" nsis "* ]]; then
    sign_define=()
    [ -z "$signing" ] || sign_define=(-DSIGN="bash \"$here/sign.sh\"")
    # The four-part version the version resource needs: 1.0 -> 1.0.0.0.
    parts=$(echo "$version.0.0.0" | cut -d. -f1-4)
    makensis -V2 -INPUTCHARSET UTF8 -DBIN="$stage" -DOUTFILE="$out/xiuling-setup.exe" -DVERSION="$version" \
        -DVERSION4="$parts" "${sign_define[@]}" "$here/installer.nsi"
    shipped+=("$out/xiuling-setup.exe")
fi
if [[ " $packages " == *" msi "* ]]; then
    [ -f "$actions" ] || { echo "missing $actions: build the target xiuling-msi-actions first" >&2; exit 1; }
    # The custom action runs as the system during an uninstall: it is signed like the program.
    cp "$actions" "$stage/msi-list-actions.dll"
    [ -z "$signing" ] || bash "$here/sign.sh" "$stage/msi-list-actions.dll"
    python3 "$here/build-msi.py" "$stage" "$stage/msi-list-actions.dll" "$out/xiuling.msi" >/dev/null
    [ -z "$signing" ] || bash "$here/sign.sh" "$out/xiuling.msi"
    shipped+=("$out/xiuling.msi")
fi
if [ ${#shipped[@]} -eq 2 ]; then
    python3 "$here/winget/make-manifest.py" --setup "$out/xiuling-setup.exe" --msi "$out/xiuling.msi" \
        --out "$out/winget"
fi
printf '%s\n' "${shipped[@]}"
