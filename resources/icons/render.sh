#!/bin/sh
# Renders the committed PNG images of the icon from its SVG source, at every size the
# program file and the icon theme carry: resources/icons/render.sh (needs rsvg-convert,
# Debian librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for size in 16 24 32 48 64 72 96 128 256; do
  rsvg-convert --width="$size" --height="$size" --format=png --output="brelo-money-$size.png" brelo-money.svg
done
