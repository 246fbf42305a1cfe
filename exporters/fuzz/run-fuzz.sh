#!/bin/sh
# Builds the Exif relocation fuzzer with clang (libFuzzer, ASan, UBSan) into build/fuzz and runs it.
# Usage: exporters/fuzz/run-fuzz.sh [seconds]   (default 600)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-600}
out="$root/build/fuzz"
corpus="$out/corpus-exif"
mkdir -p "$corpus"
clang++ -std=c++20 -g -O1 -ffp-contract=off -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=all -I"$root" -I"$root/include" \
  "$root/exporters/fuzz/exif_block_fuzz.cpp" "$root/exporters/tiff/exif_block.cpp" -o "$out/exif_block_fuzz"
# A seed: position 1000, then one directory with an ASCII value outside the entry and a
# following empty directory.
printf '\350\003\000\000\001\000\016\001\002\000\010\000\000\000\022\000\000\000\032\000\000\000abcdefgh\000\000\000\000\000\000' \
  > "$corpus/seed"
cd "$out"
exec ./exif_block_fuzz -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 -print_final_stats=1 "$corpus"
