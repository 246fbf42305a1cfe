#!/bin/sh
# Builds the profile-reader fuzzer with clang (libFuzzer, ASan, UBSan) into build/fuzz and runs it.
# Usage: colour/fuzz/run-fuzz.sh [seconds]   (default 600)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build/fuzz"
seconds=${1:-600}
mkdir -p "$out/corpus"
core="$root/colour/core"
clang++ -std=c++20 -g -O1 -ffp-contract=off -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=all -I"$root" -I"$root/include" \
  "$root/colour/fuzz/profile_reader_fuzz.cpp" \
  "$core/fixed_point.cpp" "$core/lab_formulas.cpp" "$core/icc_profile.cpp" \
  "$core/icc_tags.cpp" "$core/profile_state.cpp" "$root/platform/clock.cpp" \
  -o "$out/profile_reader_fuzz"
# Seed with the profiles installed on this machine.
for f in $(find /usr/share/color -iname '*.ic[cm]' 2>/dev/null); do
  cp "$f" "$out/corpus/" 2>/dev/null || true
done
cd "$out"
exec ./profile_reader_fuzz -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 corpus
