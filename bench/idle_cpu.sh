#!/usr/bin/env bash
# Starts mirkle under Xvfb, lets it settle, then reports the CPU time it used during an idle
# minute (user + system, from /proc). Usage: bench/idle_cpu.sh [seconds] [CARDS_JSON]
# With a card list, its package is written first, so the compendium shows the whole grid.
set -euo pipefail
secs=${1:-60}
bin="$(dirname "$0")/../build/mirkle"
tmp=$(mktemp -d)
mkdir -m 700 "$tmp/run"
export XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run"
if [ -n "${2:-}" ]; then
  "$(dirname "$0")/../build/tools/mirkle-trim" "$2" "$tmp/config/mirkle/data" enUS >/dev/null
fi
xvfb-run -a "$bin" 2>/dev/null &
sleep 5
pid=$(pgrep -n -f "^$bin$" || pgrep -n mirkle)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
before=$(ticks "$pid")
sleep "$secs"
after=$(ticks "$pid")
hz=$(getconf CLK_TCK)
echo "idle CPU over ${secs}s: $(awk -v d=$((after - before)) -v hz="$hz" 'BEGIN{printf "%.2f s", d/hz}')"
kill "$pid"
wait || true
rm -rf "$tmp"
