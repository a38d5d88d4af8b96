#!/usr/bin/env bash
# The export window's folder listing of 200,000 files in 10,000 folders against `find`, warm cache.
# The tree is made once and kept for later runs. Usage: bench/listfoldertree.sh [tree folder] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
cmake --build "$build" --target listfoldertree_bench >/dev/null
exec "$build/bench/listfoldertree_bench" "${1:-${TMPDIR:-/tmp}/listfoldertree-bench-tree}" "${2:-5}"
