#!/bin/sh
# Screenshots of the gallery and the image view over a simulated film under Xvfb, saved in a folder
# for people to look at: each one is a PNG of its window's size.
# usage: control_shots.sh SHOT-TOOL FOLDER
set -eu
tool=$1
folder=$2
mkdir -p "$folder"
xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "$tool" "$folder"
check() {   # scene, expected size
  size=$(identify -format '%wx%h' "$folder/$1.png")
  test "$size" = "$2" || { echo "$1: $size, not $2"; exit 1; }
}
check gallery-6 420x260
check gallery-40 420x300
check view-fitted 480x360
check view-zoomed 480x360
