#!/usr/bin/env bash
# Renders ../paper1.jpg: aged cream paper, 964x598, baseline JPEG with three components.
# Every random layer is seeded, so a re-run gives the same picture.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

size=964x598
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each texture layer is a grey image around 50%, squashed to a narrow band: soft-light blending
# then shades the cream only slightly, as age does, instead of painting over it.

# Broad, uneven tone: the cloudy shading of old rag paper.
convert -size $size -seed 11 plasma:fractal -colorspace Gray -blur 0x10 -auto-level \
    +level 22%,78% "$work/mottle.png"

# Fine grain, and short fibres running mostly along the sheet.
convert -size $size xc:gray50 -seed 23 +noise Random -colorspace Gray -blur 0x0.7 -auto-level \
    +level 38%,62% "$work/grain.png"
convert -size $size xc:gray50 -seed 37 +noise Random -colorspace Gray \
    -motion-blur 0x12+6 -auto-level +level 40%,60% "$work/fibres.png"

# Foxing: a few soft brown spots, and the faint shadow of an old stain with a darker rim.
convert -size $size xc:white \
    -fill '#d2b894' -draw 'circle 118,96 124,100' -draw 'circle 842,512 846,517' \
    -draw 'circle 702,74 704,76' -draw 'circle 233,463 237,466' -draw 'circle 508,541 510,543' \
    -draw 'circle 901,168 903,171' -draw 'circle 64,318 67,320' -draw 'circle 380,140 381,141' \
    -blur 0x2.5 "$work/spots.png"
convert -size $size xc:white -fill '#f6eee0' -stroke '#e2d2b4' -strokewidth 3 \
    -draw 'path "M 690,420 C 680,370 760,352 820,366 C 880,380 905,430 870,470 C 840,505 770,500 730,482 C 700,468 694,446 690,420 Z"' \
    -blur 0x6 "$work/stain.png"

# Browner edges where the sheet has been handled and exposed to light.
convert -size 1200x1200 radial-gradient:white-'#d6bf9a' -gravity center -crop $size+0+0 +repage \
    -sigmoidal-contrast 3,60% "$work/edges.png"

convert -size $size xc:'#efe0c6' \
    "$work/mottle.png" -compose Overlay -composite \
    "$work/grain.png" -compose SoftLight -composite \
    "$work/fibres.png" -compose SoftLight -composite \
    "$work/spots.png" -compose Multiply -composite \
    "$work/stain.png" -compose Multiply -composite \
    "$work/edges.png" -compose Multiply -composite \
    -strip -colorspace sRGB -type TrueColor -interlace None -sampling-factor 2x2 -quality 88 \
    ../paper1.jpg
