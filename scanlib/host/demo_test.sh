#!/bin/sh
# Runs the scan demo as a person would after the set-up command, in a fresh home, and checks the
# files it reports: one index image per frame, the prescan image and the final TIFF. With a model
# and a device entry, that scanner is configured before the set-up command runs (which keeps it).
# usage: demo_test.sh SETUP DEMO [MODEL 'PATH = ENDPOINT']
set -eu
setup=$1
demo=$2
model=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
unset PEXORA_REGISTRY
cd "$work"
if [ -n "$model" ]; then
  mkdir -p config/PexoraScan
  printf '[HKLM\\SOFTWARE\\TAVENOR\\PexoraScan\\Devices]\n%s\n' "$4" > config/PexoraScan/registry.ini
fi
"$setup" > /dev/null
"$demo" --resolution 300 > out.txt
cat out.txt
if [ -n "$model" ]; then grep -q "^scanner: model $model\$" out.txt; fi
test "$(ls pexora-scans/index-frame*.ppm | wc -l)" -eq 6
test "$(grep -c '^  wrote ' out.txt)" -eq 8
identify pexora-scans/prescan-frame1.ppm > /dev/null
tiffinfo pexora-scans/scan-frame1.tif | grep -q 'Bits/Sample: 16'
# Each image shows the scene, not one flat value (a wrongly read tone table turns it all white).
for image in pexora-scans/index-frame1.ppm pexora-scans/prescan-frame1.ppm pexora-scans/scan-frame1.tif; do
  spread=$(convert "$image" -format '%[fx:maxima-minima]' info:)
  awk -v s="$spread" -v f="$image" 'BEGIN { if (s < 0.5) { print f " is flat: spread " s; exit 1 } }'
done
