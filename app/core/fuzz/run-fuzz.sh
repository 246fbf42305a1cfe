#!/bin/sh
# Builds a fuzzer of the core's readers of stored files with clang (libFuzzer, ASan, UBSan) into
# build/fuzz-core and runs it on a corpus seeded with files the program writes itself.
# Usage: app/core/fuzz/run-fuzz.sh [seconds] [preferences|correction_job|scan_job|scan_info|index_file|cache_bitmap]
#        (default 600 preferences)
set -eu
root=$(cd "$(dirname "$0")/../../.." && pwd)
seconds=${1:-600}
name=${2:-preferences}
case "$name" in
  preferences|correction_job|scan_job|scan_info|index_file|cache_bitmap) ;;
  *) echo "unknown fuzzer: $name" >&2; exit 2 ;;
esac
out="$root/build/fuzz-core"
if [ ! -f "$out/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE= \
    -DCMAKE_C_FLAGS="-g -O1 -fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-g -O1 -fsanitize=fuzzer-no-link" \
    "-DPEXORA_SANITIZE=address;undefined" -DPEXORA_CORE_FUZZ=ON > "$out.configure.log"
fi
cmake --build "$out" --target "core_${name}_fuzz" core_fuzz_seeds -- -j"${PEXORA_FUZZ_JOBS:-2}"
corpus="$out/corpus/$name"
mkdir -p "$corpus"
"$out/bin/core_fuzz_seeds" "$out/seeds"
cp "$out/seeds/$name"/* "$corpus/"
cd "$out"
exec "./bin/core_${name}_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 "$corpus"
