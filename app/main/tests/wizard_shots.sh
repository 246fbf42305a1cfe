#!/bin/sh
# Screenshots of the custom wizard's windows under Xvfb, saved in a folder for people to look at:
# each one is a PNG of its window's size.
# usage: wizard_shots.sh SHOT-TOOL FOLDER
set -eu
tool=$1
folder=$2
mkdir -p "$folder"
xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "$tool" "$folder"
check() {   # scene, expected size
  size=$(identify -format '%wx%h' "$folder/$1.png")
  test "$size" = "$2" || { echo "$1: $size, not $2"; exit 1; }
}
check wizard-sheet-first 456x445
check wizard-sheet-last 456x445
check wizard-save 300x107
