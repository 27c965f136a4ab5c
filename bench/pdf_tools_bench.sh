#!/usr/bin/env bash
# The four PDF operations through Velmora's engine next to the qpdf command line, on
# the same generated documents: median time of RUNS runs (5 by default), peak memory
# and output size, side by side. Installs the `qpdf` command for this comparison
# only (the program and its tests use the library alone).
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
build=${1:-$VELMORA_BUILD}
runs=${RUNS:-5}
command -v qpdf >/dev/null || ensure_packages qpdf
cmake --build "$build" --target pdf_tools_compare >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/pdf_tools_compare" generate "$work"
echo "qpdf $(qpdf --version | head -n1 | awk '{print $NF}')"
"$build/bench/pdf_tools_compare" compare "$work" "$(command -v qpdf)" "$runs"
