#!/bin/sh
# Screenshots taken by one run of a shot tool under Xvfb, saved in a folder for people to look
# at; each scene's PNG must have its window's size.
# usage: xvfb_shots.sh SHOT-TOOL FOLDER SCENE=WIDTHxHEIGHT...
set -eu
tool=$1
folder=$2
shift 2
mkdir -p "$folder"
xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "$tool" "$folder"
for expected in "$@"; do
  scene=${expected%%=*}
  size=$(identify -format '%wx%h' "$folder/$scene.png")
  test "$size" = "${expected#*=}" || { echo "$scene: $size, not ${expected#*=}"; exit 1; }
done
