#!/usr/bin/env bash
# Renders app/velmora.svg into the PNG sizes the window and the desktop use,
# so that the program needs no SVG support at run time. Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/../app"
for size in 16 24 32 48 64 128 256; do
  convert -background none -density $((72 * size / 64)) velmora.svg \
    -resize "${size}x${size}" "PNG32:icons/velmora-$size.png"
done
