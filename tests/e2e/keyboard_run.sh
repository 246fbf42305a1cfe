#!/bin/bash
# The main program driven by the keyboard alone, under the X server that xvfb-run starts: the keys
# a user presses (xdotool), no user driver. An index scan of the strip, frames 2 and 3 selected in
# the gallery with the arrow keys, their scan through the save dialog with the file name typed:
# the driven run's files, scan02.tif and scan03.tif. A screenshot of the window in front after
# each step goes to the shots folder. There is no window manager: where a closed dialog leaves no
# window focused, the main window is given the focus back as a desktop's window manager would.
# usage: xvfb-run -a keyboard_run.sh PEXORA-SETUP PEXORA-SCAN SHOTS-FOLDER
set -euo pipefail
setup=$1 program=$2 shots=$3
work=$(mktemp -d)
pid=
stop() { [[ -n "$pid" ]] && kill -TERM "$pid" 2>/dev/null; [[ -n "$pid" ]] && wait "$pid" 2>/dev/null; rm -rf "$work"; }
trap 'stop || true' EXIT
mkdir -p "$work/run" "$work/out" && chmod 700 "$work/run"
rm -rf "$shots" && mkdir -p "$shots"
export HOME=$work XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
export QT_QPA_PLATFORM=xcb
unset PEXORA_REGISTRY PEXORA_USER_SCRIPT
"$setup" > /dev/null

"$program" > "$work/program.log" 2>&1 &
pid=$!
step=0
shot() {   # the window in front, as the X server shows it
  step=$((step + 1))
  local front
  front=$(xdotool getwindowfocus 2>/dev/null || echo "$main")
  import -window "$front" "$shots/$(printf %02d $step)-$1.png" 2>/dev/null || import -window "$main" "$shots/$(printf %02d $step)-$1.png"
}
# Until the program shows its main window alone again (no progress or save dialog), at most 120 s.
idle() {
  for _ in $(seq 600); do
    [[ $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l) == 1 ]] && { sleep 0.3; return 0; }
    sleep 0.2
  done
  echo "keyboard run: the program did not become idle" >&2; return 1
}
keys() { xdotool key --delay 80 "$@"; sleep 0.3; }

main=$(xdotool search --sync --onlyvisible --name '^Pexora Scan$' | head -1)
idle
xdotool windowfocus --sync "$main"
shot main-window
# From the film format box: Tab past the film type to the index scan button, Space.
keys Tab Tab space
sleep 0.5
shot index-scan-progress
idle
xdotool windowfocus --sync "$main"
# Back from the index scan button past the film boxes into the gallery (the last in the chain),
# where the index scan left frame 1 selected: Right selects frame 2, Shift+Right adds frame 3.
keys shift+Tab shift+Tab shift+Tab
shot gallery-focused
keys Right
shot frame-2
keys shift+Right
shot frames-2-3
# On through the film boxes and the index scan and preview buttons to the scan button.
keys Tab Tab Tab Tab Tab space
xdotool search --sync --onlyvisible --pid "$pid" --name '.' > /dev/null
sleep 1
shot save-dialog
xdotool type --delay 30 "$work/out/scan.tif"
sleep 0.5
shot save-dialog-typed
keys Return
sleep 0.5
shot scan-progress
idle
shot after-scan

kill -TERM "$pid"
wait "$pid" || { echo "keyboard run: the program ended with status $?" >&2; pid=; exit 1; }
pid=
files=$(cd "$work/out" && ls)
echo "keyboard run wrote: $files"
[[ "$files" == "$(printf 'scan%02d.tif\n' 2 3)" ]] || { echo "keyboard run: not frames 2 and 3 numbered by frame" >&2; exit 1; }
for f in "$work"/out/*.tif; do
  tiffinfo "$f" 2>&1 >/dev/null | grep . && { echo "keyboard run: tiffinfo warns on $f" >&2; exit 1; }
  tiffinfo "$f" | grep -q "Image Width: 1752 Image Length: 1182" || { echo "keyboard run: $f is not the frame" >&2; exit 1; }
done
echo "keyboard run: screenshots in $shots"
