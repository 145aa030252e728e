#!/usr/bin/env bash
# Fuzz one target for SECONDS (default 30) with libFuzzer.
#   tests/fuzz/run_fuzz.sh trim|parser|settings|matches|images|launchers [SECONDS] [BUILD_DIR]
# gcc is the default compiler and has no libFuzzer, so this configures its own Clang build
# (default build-fuzz, never the main build) and builds only the fuzz target there. New inputs
# go to a working corpus in that build folder; the seeds in tests/fuzz/NAME_corpus/ stay as
# they are. A crash leaves its input as BUILD_DIR/crash-* and makes the script fail.
set -euo pipefail
name="$1"
seconds="${2:-30}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${3:-$root/build-fuzz}"
target="mirkle_${name}_fuzz"

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DMIRKLE_BUILD_GUI=OFF \
    -DCMAKE_BUILD_TYPE=RelWithAsserts >/dev/null
fi
cmake --build "$build" --target "$target" -j2

corpus="$build/${name}_corpus"
mkdir -p "$corpus"
if [[ -d "$root/tests/fuzz/${name}_corpus" ]]; then
  cp -n "$root/tests/fuzz/${name}_corpus/"* "$corpus/"
fi
binary="$(find "$build/tests" -name "$target" -type f -perm -u+x | head -n 1)"
cd "$build"
"$binary" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$corpus"
