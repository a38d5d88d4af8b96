#!/usr/bin/env bash
# The file list on folders of 100,000 and 1,000,000 files, beside ls -f and ls -l in one run.
# Folders are made on first use (the large one takes a minute) and kept for later runs.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
small="${1:-/tmp/tarnwick-bench-100000}"
large="${2:-/tmp/tarnwick-bench-1000000}"
"$build/bench/filelist_bench" "$small" 3
echo
"$build/bench/filelist_bench" "$large" 1
