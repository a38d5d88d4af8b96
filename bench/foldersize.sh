#!/usr/bin/env bash
# FolderSize of 300,000 files in 30,000 folders against `du -sb`, warm cache.
# The tree is made once and kept for later runs. Usage: bench/foldersize.sh [tree folder] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
cmake --build "$build" --target foldersize_bench >/dev/null
exec "$build/bench/foldersize_bench" "${1:-${TMPDIR:-/tmp}/foldersize-bench-tree}" "${2:-5}"
