#!/usr/bin/env bash
# Runs the Windows process-sample figure (bench/win_process_sample.cpp, built by
# the cross build into <build>/windows) under Wine in a throwaway prefix.
# Usage: bench/win_process_sample.sh [build folder, default build]
set -euo pipefail
build=${1:-build}
exe="$build/windows/win_process_sample.exe"
[[ -f $exe ]] || { echo "no $exe: run the cross build first (cd $build && ctest -R wine_build)" >&2; exit 1; }
wine=$(command -v wine64 || command -v wine || ls /usr/lib/wine/wine64 2>/dev/null || true)
wineserver=$(command -v wineserver || ls /usr/lib/wine/wineserver 2>/dev/null || true)
[[ -n $wine && -n $wineserver ]] || { echo "wine64 not found" >&2; exit 1; }
prefix=$(mktemp -d)
export WINEPREFIX="$prefix/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { "$wineserver" -k 2>/dev/null || true; rm -rf "$prefix"; }
trap cleanup EXIT
"$wine" wineboot --init >/dev/null 2>&1
"$wine" "$exe"
