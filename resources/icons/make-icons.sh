#!/usr/bin/env bash
# Regenerates the client's desktop icon (the menu and task bar) in the hicolor theme sizes with
# ImageMagick, drawn like the window icon: a blue rounded square with a white "Q". The generated
# files are committed; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")"
NAME=org.qdocket.Lumbrel
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "hicolor/${size}x${size}/apps"
    convert -size 512x512 xc:none -fill '#1f4e8c' -draw 'roundrectangle 24,24 487,487 88,88' \
        -fill white -font DejaVu-Sans-Bold -pointsize 256 -gravity center -annotate +0+8 'Q' \
        -resize "${size}x${size}" -strip "PNG32:hicolor/${size}x${size}/apps/$NAME.png"
done
mkdir -p hicolor/scalable/apps
cat >"hicolor/scalable/apps/$NAME.svg" <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">
  <rect x="24" y="24" width="464" height="464" rx="88" ry="88" fill="#1f4e8c"/>
  <text x="256" y="264" font-family="DejaVu Sans, sans-serif" font-weight="bold" font-size="256"
        fill="#ffffff" text-anchor="middle" dominant-baseline="central">Q</text>
</svg>
SVG
