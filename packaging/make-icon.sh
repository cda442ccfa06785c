#!/bin/sh
# Draws the runtime's icon, qorlune.png (64x64): a crescent moon and three
# stars in 16x16 pixels, each pixel drawn as a 4x4 block. Needs ImageMagick.
# The icon is committed; run this again only to change it.
set -eu
cd "$(dirname "$0")"
convert -size 16x16 xc:'#1c1450' \
  -fill '#f4d35e' -draw 'circle 7,8 7,2' \
  -fill '#1c1450' -draw 'circle 10,6 10,1' \
  -fill '#ffffff' -draw 'point 12,11' -draw 'point 3,2' -draw 'point 13,3' \
  -fill '#8fa8ff' -draw 'point 2,13' -draw 'point 14,14' \
  -filter point -scale 400% \
  -strip -define png:exclude-chunks=date,time \
  PNG32:qorlune.png
