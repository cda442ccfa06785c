#!/bin/sh
# Draws the game's pictures with ImageMagick. The PNGs are committed; run
# this again only to change them. Colours are those of palette.txt, so the
# graphs keep them exactly.
set -e
cd "$(dirname "$0")"
draw() {  # name, size, draw commands...
  name=$1 size=$2
  shift 2
  convert -size "$size" xc:none +antialias "$@" -define png:color-type=6 "$name.png"
}
hull='rgb(56,136,252)' shadow='rgb(28,68,160)' cockpit='rgb(200,232,255)'
flame='rgb(252,120,32)' shot='rgb(252,224,64)' rock='rgb(156,112,76)'
crater='rgb(100,68,44)' lit='rgb(204,160,116)' boom='rgb(252,60,28)'
core='rgb(252,252,168)'

draw ship 16x16 \
  -fill "$hull" -draw 'polygon 7,0 8,0 15,13 8,11 7,11 0,13' \
  -fill "$shadow" -draw 'polygon 8,1 15,13 8,11' \
  -fill "$cockpit" -draw 'rectangle 7,4 8,7' \
  -fill "$flame" -draw 'rectangle 6,12 9,13' -draw 'rectangle 7,14 8,15'
draw rock 16x16 \
  -fill "$rock" -draw 'circle 7.5,7.5 7.5,0.5' \
  -fill "$lit" -draw 'circle 5,5 5,3' \
  -fill "$crater" -draw 'circle 10,9 10,7' -draw 'circle 5,11 5,10' -draw 'point 11,4'
draw shot 2x6 \
  -fill "$shot" -draw 'rectangle 0,0 1,5' -fill white -draw 'rectangle 0,0 1,1'
draw star_far 1x1 -fill 'rgb(84,84,108)' -draw 'point 0,0'
draw star 1x1 -fill 'rgb(160,160,184)' -draw 'point 0,0'
draw star_near 2x2 -fill white -draw 'rectangle 0,0 1,1'
draw boom 16x16 \
  -fill "$boom" -draw 'polygon 8,0 10,5 15,3 11,8 15,13 9,11 7,15 6,10 0,12 4,7 1,2 6,5' \
  -fill "$core" -draw 'circle 8,8 8,5'
