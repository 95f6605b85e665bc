#!/usr/bin/env bash
# Regenerates the client's own artwork (ribbon icons, report-page images) with ImageMagick and
# the blank page with a tiny hand-written PDF. The generated files are committed; run this only
# to change them.
set -euo pipefail
cd "$(dirname "$0")"
FONT=DejaVu-Sans-Bold

icon() { # name colour glyph
    convert -size 64x64 xc:none -fill "$2" -stroke '#00000040' -strokewidth 2 \
        -draw 'roundrectangle 4,4 59,59 12,12' \
        -fill white -stroke none -font "$FONT" -pointsize 30 -gravity center \
        -annotate +0+1 "$3" -resize 32x32 "ribbon/$1.png"
}
icon recent '#2f6fb3' 'R'
icon dates '#3b8f5a' 'D'
icon graph '#7a4fb3' 'G'
icon alert '#c0392b' '!'
icon search '#2f8fa3' 'S'
icon history '#8a6d3b' 'H'
icon locations '#4d7f2a' 'L'
icon filter '#b36b00' 'F'
icon print '#4a4a4a' 'P'
icon preview '#5b6f8a' 'V'
icon printsetup '#6b6b6b' 'U'
icon batchprint '#3d5a80' 'BP'
icon batchemail '#3d8080' 'BE'
icon batchsave '#805a3d' 'BS'
icon configure '#555577' 'C'
icon password '#996633' 'K'
icon switchpolicy '#336699' 'SP'
icon about '#2f6fb3' '?'
icon proxy '#557755' 'PX'
icon account '#6b4f8a' 'A'
# The application icon.
convert -size 128x128 xc:none -fill '#1f4e8c' -draw 'roundrectangle 6,6 121,121 22,22' \
    -fill white -font "$FONT" -pointsize 64 -gravity center -annotate +0+2 'Q' \
    -resize 64x64 ribbon/lumbrel.png

# Report-page images, drawn at three times the size they are placed at.
mark() { # file w h colour text
    convert -size "$2x$3" xc:white -fill "$4" -draw "rectangle 0,0 $(($2-1)),$(($3/5))" \
        -fill "$4" -font "$FONT" -pointsize $(($3*2/5)) -gravity center -annotate +0+6 "$5" \
        -quality 90 "images/$1"
}
mark im1.jpg 351 120 '#1f4e8c' 'Q-DOCKET'
mark im2.jpg 339 153 '#2a6b3a' 'VARKEN'
mark im3.jpg 306 144 '#8c1f1f' 'INSPECT'
mark im4.jpg 510 141 '#4a4a4a' 'REPORTS'

# A blank A4 page (595 x 842 points).
python3 - <<'PY'
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << >> "
        b"/Contents 4 0 R >>",
        b"<< /Length 0 >>\nstream\n\nendstream"]
out = bytearray(b"%PDF-1.4\n")
offsets = []
for i, body in enumerate(objs, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for off in offsets:
    out += b"%010d 00000 n \n" % off
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open("work/blank.pdf", "wb").write(out)
PY
