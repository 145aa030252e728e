#!/usr/bin/env bash
# Fuzz the game log parser for SECONDS (default 30) with libFuzzer.
#   tests/fuzz/run_parser_fuzz.sh SECONDS [BUILD_DIR]
# gcc is the default compiler and has no libFuzzer, so this configures its own Clang build
# (default build-fuzz, never the main build) and builds only the fuzz target there. New inputs
# go to a working corpus in that build folder; the seeds in parser_corpus/ stay as they are.
# A crash leaves its input as BUILD_DIR/crash-* and makes the script fail.
set -euo pipefail
seconds="${1:-30}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${2:-$root/build-fuzz}"

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DMIRKLE_BUILD_GUI=OFF \
    -DCMAKE_BUILD_TYPE=RelWithAsserts >/dev/null
fi
cmake --build "$build" --target mirkle_parser_fuzz -j2

corpus="$build/parser_corpus"
mkdir -p "$corpus"
cp -n "$root/tests/fuzz/parser_corpus/"* "$corpus/"
cd "$build"
./tests/gamelog/mirkle_parser_fuzz -max_total_time="$seconds" -max_len=16384 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 "$corpus"
