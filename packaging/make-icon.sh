#!/usr/bin/env bash
# Draws the application icon (packaging/xiuling.ico) with ImageMagick: 岫 in white on a blue rounded square,
# at 256, 48, 32 and 16 pixels.
set -euo pipefail
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for s in 256 48 32 16; do
    convert -size "${s}x${s}" xc:none -fill '#1f6fb2' \
        -draw "roundrectangle 0,0,$((s - 1)),$((s - 1)),$((s / 6)),$((s / 6))" \
        -fill white -font "$font" -pointsize $((s * 7 / 10)) -gravity center -annotate +0+0 '岫' "$tmp/$s.png"
done
convert "$tmp/256.png" "$tmp/48.png" "$tmp/32.png" "$tmp/16.png" xiuling.ico
