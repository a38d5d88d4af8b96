#!/usr/bin/env bash
# A folder of 100,000 files opened in the file list against ls -f and ls -l.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
"$build/bench/filelist_bench" "${1:-/tmp/tarnwick-bench-100k}"
