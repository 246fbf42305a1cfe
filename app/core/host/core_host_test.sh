#!/bin/sh
# Runs the core host as a new user would after the set-up command, in a fresh home: each bad
# argument is refused with one line and a nonzero exit before any image is written; then a whole
# run writes the two frames of the batch as 8-bit TIFF files that show the scene upright.
# usage: core_host_test.sh SETUP HOST
set -eu
setup=$1
host=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
unset PEXORA_REGISTRY
cd "$work"
"$setup" > /dev/null

refuses() {   # expected text, then the arguments
  expected=$1
  shift
  if "$host" "$@" > out.txt 2> err.txt; then echo "accepted: $*"; exit 1; fi
  test "$(wc -l < err.txt)" -eq 1 || { echo "not one line for $*:"; cat err.txt; exit 1; }
  grep -q "$expected" err.txt || { echo "unexpected reason for $*:"; cat err.txt; exit 1; }
  test ! -e pexora-scans/scan01.tif || { echo "wrote an image for $*"; exit 1; }
}
refuses 'frame "x" is not a frame number' --frames x
refuses 'frame 7 is not on the holder (frames 1 to 6)' --frames 1,7
refuses 'resolution 99999 is out of range' --resolution 99999
refuses 'resolution "300dpi" is not a number' --resolution 300dpi
touch file
refuses 'cannot write into' --output file/sub
refuses 'unknown argument' --frame 1

"$host" --output scans > out.txt
cat out.txt
grep -q '^index scan' out.txt
grep -q '^preview of frame 1' out.txt
grep -q '%$' out.txt   # progress lines
for n in 01 02; do
  tiffinfo "scans/scan$n.tif" | grep -q 'Bits/Sample: 8'
  spread=$(convert "scans/scan$n.tif" -format '%[fx:maxima-minima]' info:)
  awk -v s="$spread" 'BEGIN { if (s < 0.3) { print "flat image: spread " s; exit 1 } }'
done
! grep -q 'status' out.txt

# The pictures stand upright: the scene's mark, a magenta letter F, lies in the upper left quarter
# and reads the right way round (more of it on the left, where its stem is, and at the top, where
# its bars are).
magenta='(r > 0.31 && b > 0.31 && g * 5 < min(r, b) * 3) ? 1 : 0'
share() { convert "$1" -crop "$2" +repage -format '%[fx:mean]' info:; }
more() { awk -v a="$1" -v b="$2" -v what="$3" 'BEGIN { if (!(a > 1.3 * b)) { print what ": " a " against " b; exit 1 } }'; }
for n in 01 02; do
  convert "scans/scan$n.tif" -fx "$magenta" mask.png
  more "$(share mask.png 50%x50%+0+0)" 0.02 "scan$n: no mark at the upper left"
  convert mask.png -trim +repage mark.png
  more "$(share mark.png 50%x100%+0+0)" "$(convert mark.png -gravity east -crop 50%x100%+0+0 +repage -format '%[fx:mean]' info:)" "scan$n: the mark is mirrored"
  more "$(share mark.png 100%x50%+0+0)" "$(convert mark.png -gravity south -crop 100%x50%+0+0 +repage -format '%[fx:mean]' info:)" "scan$n: the mark is upside down"
done
