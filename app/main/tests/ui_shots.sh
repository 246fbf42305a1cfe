#!/bin/sh
# Screenshots of the splash, the about box, the main window at its default size and maximised,
# the index page with six thumbnails and the size panel, the preview page with its trimming and
# with its AE rectangle, the main window's film and option controls in three states, its tab row
# in its coloured, ROC and locked states, the exposure and GEM tabs, the exposure-setting dialogs,
# the tone controls, the size panel, the job dialogs with names of the full length and the
# preferences dialog, under Xvfb, saved in a folder for people to look at: each one is a PNG of
# the expected size.
# usage: ui_shots.sh SHOT-TOOL FOLDER
set -eu
# One X server for every scene: starting one takes longer than most scenes do.
if [ -z "${UI_SHOTS_SERVER:-}" ]; then
  exec env UI_SHOTS_SERVER=1 xvfb-run -a -s "-screen 0 1280x1024x24" sh "$0" "$@"
fi
tool=$1
folder=$2
mkdir -p "$folder"
check() {   # scene, expected size
  env QT_QPA_PLATFORM=xcb "$tool" --scene "$1" --out "$folder/$1.png"
  size=$(identify -format '%wx%h' "$folder/$1.png")
  test "$size" = "$2" || { echo "$1: $size, not $2"; exit 1; }
}
check splash 443x264
check about 443x264
check main 620x460
check index 620x460
check maximised 1280x1024
check locktabs 608x111
check options 620x246
check curve-smooth 274x300
check curve-freehand 274x300
check histogram-bars 274x76
check histogram-line 274x76
check level-sliders 284x40
check levels-panel 177x161
check levels-panel-tall 177x210
check eyedropper-colour 240x161
check eyedropper-mono 240x161
check size-panel 173x274
check job-register 450x114
check job-select 590x303
check correct-job-name 450x84
check correct-job-select 687x480
check exposure 620x460
check gem 620x460
check preview 620x460
check preview-ae 620x460
check evs-save 279x109
check evs-load 279x222
check preferences 465x348
check preferences-aps 465x348
