#!/bin/sh
# Screenshots of the splash, the about box, the main window at its default size and maximised,
# the main window's tab row in its coloured, ROC and locked states, and the tone controls, under
# Xvfb, saved in a folder for people to look at: each one is a PNG of the expected size.
# usage: ui_shots.sh SHOT-TOOL FOLDER
set -eu
tool=$1
folder=$2
mkdir -p "$folder"
check() {   # scene, expected size
  xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "$tool" --scene "$1" --out "$folder/$1.png"
  size=$(identify -format '%wx%h' "$folder/$1.png")
  test "$size" = "$2" || { echo "$1: $size, not $2"; exit 1; }
}
check splash 443x264
check about 443x264
check main 620x460
check maximised 1280x1024
check locktabs 608x111
check curve-smooth 274x300
check curve-freehand 274x300
check histogram-bars 274x76
check histogram-line 274x76
check level-sliders 284x40
check levels-panel 177x161
check levels-panel-tall 177x210
check eyedropper-colour 240x161
check eyedropper-mono 240x161
