#!/bin/sh
# Screenshots of the hue/saturation/lightness, selective-colour and unsharp-mask palettes under
# Xvfb, saved in a folder for people to look at: each one is a PNG of its window's size.
# usage: palette_shots.sh SHOT-TOOL FOLDER
set -eu
tool=$1
folder=$2
mkdir -p "$folder"
xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "$tool" "$folder"
check() {   # scene, expected size
  size=$(identify -format '%wx%h' "$folder/$1.png")
  test "$size" = "$2" || { echo "$1: $size, not $2"; exit 1; }
}
check hsl 300x228
check selective 315x217
check unsharp 351x193
