#!/bin/sh
# Builds a fuzzer of the colour library with clang (libFuzzer, ASan, UBSan) into build/fuzz and
# runs it: profile_reader (the ICC profile reader) or conversion (the conversion engine: ICC
# sides, text LUT files, every PCS mode).
# Usage: colour/fuzz/run-fuzz.sh [seconds] [profile_reader|conversion]   (default 600 profile_reader)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-600}
name=${2:-profile_reader}
out="$root/build/fuzz"
corpus="$out/corpus"
[ "$name" = profile_reader ] || corpus="$out/corpus-$name"
mkdir -p "$corpus"
core="$root/colour/core"
engine="$root/colour/engine"
sources="$core/fixed_point.cpp $core/file_io.cpp $core/lab_formulas.cpp $core/icc_profile.cpp $core/icc_tags.cpp $core/profile_state.cpp $root/platform/clock.cpp"
case "$name" in
  profile_reader) ;;
  conversion) sources="$sources $core/tone_curve.cpp $engine/clut.cpp $engine/conversion_side.cpp $engine/matrix_lines.cpp $engine/pcs_step.cpp $engine/builtin_spaces.cpp $engine/text_lut.cpp $engine/conversion.cpp" ;;
  *) echo "unknown fuzzer: $name" >&2; exit 2 ;;
esac
# shellcheck disable=SC2086
clang++ -std=c++20 -g -O1 -ffp-contract=off -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=all -I"$root" -I"$root/include" \
  "$root/colour/fuzz/${name}_fuzz.cpp" $sources -o "$out/${name}_fuzz"
# Seed with the profiles installed on this machine (the conversion fuzzer reads a selector byte
# first, so its seeds are the profiles behind one).
for f in $(find /usr/share/color -iname '*.ic[cm]' 2>/dev/null); do
  if [ "$name" = profile_reader ]; then
    cp "$f" "$corpus/" 2>/dev/null || true
  else
    for s in 0 2 4 6; do
      { printf "\\00$s"; cat "$f"; } > "$corpus/$s-$(basename "$f")" 2>/dev/null || true
    done
  fi
done
if [ "$name" = conversion ]; then
  # A scanner text LUT of grid 2 behind the selector byte of the text LUT role.
  { printf '\010'; printf 'BEGIN_DATA_FORMAT\nClass,Input\nInputChannels,3\nOutputChannels,3\n';
    printf 'Axis,R,G,B,CIE_X,CIE_Y,CIE_Z\nDimData,2\nWHITE_POINT,96.42,100,82.49\nBLACK_POINT,0.5,0.5,0.5\nBEGIN_DATA\n';
    for i in 0 1 2 3 4 5 6 7; do printf 'P%s,0,0,0,%s0,40,30\n' "$i" "$i"; done; } > "$corpus/text-lut.txt"
fi
cd "$out"
exec "./${name}_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 "$corpus"
