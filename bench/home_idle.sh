#!/usr/bin/env bash
# Average CPU and resident memory of the program with its home page shown:
# starts velmora (under Xvfb, or the offscreen platform with OFFSCREEN=1), lets
# it settle, then measures over SECONDS_MEASURED (30 s) from /proc. Ends only the
# process it started.
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build}
measured=${SECONDS_MEASURED:-30}
settle=${SETTLE_SECONDS:-5}
if [ -z "${DISPLAY:-}" ] && [ -z "${OFFSCREEN:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "needs xvfb-run (Debian: xvfb xauth), or OFFSCREEN=1"; exit 1; }
  exec xvfb-run -a "$0" "$@"
fi
[ -n "${OFFSCREEN:-}" ] && export QT_QPA_PLATFORM=offscreen
export LOCALAPPDATA=$(mktemp -d)
"$build/velmora" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$LOCALAPPDATA"' EXIT
sleep "$settle"
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
start=$(date +%s%N)
sleep "$measured"
after=$(ticks)
end=$(date +%s%N)
rss_kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
awk -v a="$after" -v b="$before" -v hz="$hz" -v ns=$((end - start)) -v rss="$rss_kb" 'BEGIN {
  cpu = (a - b) / hz / (ns / 1e9) * 100
  printf "home page, %.0f s: average CPU %.2f %% of one core (goal < 1 %%), resident memory %.1f MB (goal < 100 MB)\n",
         ns / 1e9, cpu, rss / 1024 }'
