#!/usr/bin/env bash
# Start to first painted window: velmora next to a minimal Qt window, in one run.
# Prints the mean of each over N starts and their ratio. Needs a display; without
# one it runs itself under xvfb-run.
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build}
runs=${RUNS:-10}
if [ -z "${DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "needs xvfb-run (Debian: xvfb xauth)"; exit 1; }
  exec xvfb-run -a "$0" "$@"
fi
export LOCALAPPDATA=$(mktemp -d)
trap 'rm -rf "$LOCALAPPDATA"' EXIT
measure() {
  local total=0
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    VELMORA_EXIT_AFTER_FIRST_PAINT=1 "$@" | grep -q first-paint
    end=$(date +%s%N)
    total=$((total + (end - start) / 1000))
  done
  echo $((total / runs))
}
minimal=$(measure "$build/bench/minimal_window")
velmora=$(measure "$build/velmora")
awk -v m="$minimal" -v v="$velmora" 'BEGIN {
  printf "minimal Qt window: %.1f ms\nvelmora:           %.1f ms\nratio:             %.2fx (goal <= 1.3x)\n", m/1000, v/1000, v/m }'
