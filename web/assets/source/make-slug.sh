#!/usr/bin/env bash
# Renders ../slug.png: the sea slug plate cut out on a transparent 516x810 RGBA canvas, the drawing
# filling exactly columns 154-323 and rows 93-623, its wash fading out in soft alpha edges.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

node slug-drawing.mjs > slug.svg
rsvg-convert slug.svg -o "$work/plate.png"

# The wash's blur leaves a haze of near-zero alpha far out; cut it so that the box is the drawing.
convert "$work/plate.png" -channel A -black-threshold 2% +channel -trim +repage \
    -filter Lanczos -resize '170x531!' "$work/drawing.png"

convert -size 516x810 xc:none "$work/drawing.png" -geometry +154+93 -composite \
    -define png:color-type=6 -depth 8 -strip PNG32:../slug.png

box=$(convert ../slug.png -alpha extract -threshold 0 -format '%@' info:)
[ "$box" = "170x531+154+93" ] || { echo "drawing box is $box" >&2; exit 1; }
