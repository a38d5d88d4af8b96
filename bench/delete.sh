#!/usr/bin/env bash
# Delete with every row of a folder of 100,000 and of 1,000,000 files selected, as the Delete key
# starts it: the window's longest stall until the question and how long the question takes,
# beside `ls -f` of the folder. The question is answered No. Folders are made on first use and kept.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
cmake --build "$build" --target delete_bench >/dev/null
small="${1:-${TMPDIR:-/tmp}/tarnwick-delete-100000}"
large="${2:-${TMPDIR:-/tmp}/tarnwick-delete-1000000}"
"$build/bench/delete_bench" "$small"
echo
"$build/bench/delete_bench" "$large"
