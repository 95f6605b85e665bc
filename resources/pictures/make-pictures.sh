#!/usr/bin/env bash
# Regenerates the five pictures the HTML report view hands to stored reports by name (LOGO.JPG,
# VURID.JPG, AlderSig.JPG, BirchSig.JPG, VELStamp.JPG). All are our own simple artwork drawn
# with ImageMagick at three times the size the reports place them at. The generated files are
# committed; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")"
FONT=DejaVu-Sans-Bold
SERIF=DejaVu-Serif-Italic

# Letterhead: a blue band with the program's name.
convert -size 750x204 xc:white -fill '#1f4e8c' -draw 'rectangle 0,0 749,40' \
    -draw 'rectangle 0,180 749,203' -font "$FONT" -pointsize 86 -gravity center \
    -annotate +0+8 'Q-DOCKET' -quality 90 logo.jpg
# Accreditation mark: a framed box with a tick.
convert -size 450x108 xc:white -stroke '#2a6b3a' -strokewidth 6 -fill none \
    -draw 'rectangle 4,4 445,103' -draw 'polyline 30,55 55,80 100,25' -stroke none \
    -fill '#2a6b3a' -font "$FONT" -pointsize 40 -gravity center -annotate +40+0 'INSPECTED' \
    -quality 90 vurid.jpg
# Two signatures: a hand-drawn stroke and a name underneath.
sig() { # file path name
    convert -size 450x150 xc:white -stroke '#14213d' -strokewidth 5 -fill none \
        -draw "path '$2'" -stroke none -fill '#555555' -font "$SERIF" -pointsize 26 \
        -gravity south -annotate +0+8 "$3" -quality 90 "$1"
}
sig aldersig.jpg 'M 30,90 C 70,10 110,120 150,60 S 230,20 260,80 S 360,100 420,40' 'A. Alder'
sig birchsig.jpg 'M 30,60 C 90,120 130,0 190,70 S 300,110 330,50 S 400,30 420,90' 'B. Birch'
# Round stamp.
convert -size 300x300 xc:white -stroke '#8c1f1f' -strokewidth 8 -fill none \
    -draw 'circle 150,150 150,12' -strokewidth 3 -draw 'circle 150,150 150,40' -stroke none \
    -fill '#8c1f1f' -font "$FONT" -pointsize 40 -gravity center -annotate +0-18 'EXAMINED' \
    -pointsize 26 -annotate +0+26 'Q-DOCKET' -quality 90 velstamp.jpg
